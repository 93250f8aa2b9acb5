#include "git_command/cancellable_wait.hpp"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

#include "git_command/bounded_read.hpp"
#include "git_command/git_command.hpp"
#include "git_command/output_readers.hpp"
#include "git_operation_log/git_operation_log.hpp"

namespace quorvanta::git_command {
namespace {

using repository::RepositoryError;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kCancelledText = "Git operation cancelled.";
constexpr std::string_view kTimedOutText = "Automatic Git operation timed out after 5 minutes.";

// Whether the child has ended, without reaping it: while it stays a zombie its
// pid still names its process group, so the group can be killed safely.
std::expected<std::optional<support::ExitStatus>, std::string> peek_exit(pid_t pid) {
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    return std::unexpected(support::system_error_text(errno));
  }
  if (info.si_pid == 0) return std::optional<support::ExitStatus>{};
  support::ExitStatus status;
  if (info.si_code == CLD_EXITED) {
    status.code = info.si_status;
  } else {
    status.signal = info.si_status;
  }
  return std::optional(status);
}

std::string combined_so_far(ProcessOutputBuffers& buffers) {
  std::lock_guard lock(buffers.mutex);
  return combined_output_bytes(buffers.stdout_bytes, buffers.stderr_bytes);
}

}  // namespace

void terminate_git_process_tree(support::ChildProcess& child) {
  if (child.pid() <= 0) return;
  ::kill(-child.pid(), SIGKILL);
  (void)child.kill();
}

std::expected<std::string, RepositoryError> wait_for_cancellable_command(
    support::ProcessSpec command, const CancellableWait& run, const CancellableRunLimits& limits) {
  const auto started = Clock::now();
  command.own_process_group = true;
  command.output_mode = support::OutputMode::Captured;

  // Declared before the child: on every way out the child (and its group) is
  // killed and reaped first, then the readers are joined.
  ProcessOutputBuffers buffers;
  OutputReaders readers(buffers);
  auto spawned = support::ChildProcess::spawn(command);
  if (!spawned) return std::unexpected(RepositoryError::git_unavailable(spawned.error()));
  support::ChildProcess& child = *spawned;

  auto stdout_pipe = child.take_stdout();
  if (!stdout_pipe) {
    return std::unexpected(RepositoryError::git_failed("Git command output is unavailable"));
  }
  auto stderr_pipe = child.take_stderr();
  if (!stderr_pipe) {
    return std::unexpected(RepositoryError::git_failed("Git command error output is unavailable"));
  }
  if (auto reading = readers.start(std::move(stdout_pipe), std::move(stderr_pipe)); !reading) {
    terminate_git_process_tree(child);
    (void)child.wait();
    return std::unexpected(RepositoryError::git_failed(reading.error()));
  }

  auto last_publication = Clock::now();
  std::string last_published;
  std::optional<std::string_view> stop_reason;
  std::optional<support::ExitStatus> ended;
  while (!stop_reason && !ended) {
    if (run.log_id && Clock::now() - last_publication >= limits.publish_interval) {
      std::string text = combined_so_far(buffers);
      last_publication = Clock::now();
      if (text != last_published) {
        git_operation_log::update_output(*run.log_id, run.repository, text);
        last_published = std::move(text);
      }
    }
    if (run.cancel_flag && run.cancel_flag->load()) {
      stop_reason = kCancelledText;
    } else if (run.time_limited && Clock::now() - started >= limits.automatic_time_limit) {
      stop_reason = kTimedOutText;
    } else {
      auto exited = peek_exit(child.pid());
      if (!exited) {
        // A run reported as failed must not go on changing the repository.
        terminate_git_process_tree(child);
        (void)child.wait();
        return std::unexpected(RepositoryError::git_failed(exited.error()));
      }
      ended = *exited;
      if (!ended) std::this_thread::sleep_for(limits.poll_interval);
    }
  }

  // Whether stopped or ended: the group goes, so nothing Git started keeps the
  // pipes open or goes on working.
  terminate_git_process_tree(child);
  auto status = child.wait();
  if (!status) return std::unexpected(RepositoryError::git_failed(status.error()));
  auto output = readers.process_output(*status);
  if (!output) return std::unexpected(output.error());
  log_duration(run.repository, run.arguments, Clock::now() - started, *status);
  std::string text = combined_output_bytes(output->stdout_bytes, output->stderr_bytes);

  // An automatic run is held to the no-progress rule too (bounded_read.hpp).
  if (child.stuck()) {
    return std::unexpected(
        stuck_run(run.repository, run.arguments.empty() ? std::string() : run.arguments.front(), child.waited_on()));
  }
  if (stop_reason) {
    std::string message(*stop_reason);
    if (!text.empty()) message += "\n" + text;
    // A cancel is the user's choice, not a failure of Git's; a run that ran
    // out of time did fail.
    return std::unexpected(*stop_reason == kCancelledText
                               ? RepositoryError::cancelled(std::move(message))
                               : RepositoryError::git_failed(std::move(message)));
  }
  if (!status->success()) return std::unexpected(RepositoryError::git_failed(std::move(text)));
  return text;
}

}  // namespace quorvanta::git_command
