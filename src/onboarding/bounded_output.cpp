#include "onboarding/bounded_output.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <future>
#include <thread>

#include "support/unique_fd.hpp"

namespace quorvanta::onboarding {
namespace {

constexpr std::size_t kReadBuffer = 4'096;
constexpr auto kPollInterval = std::chrono::milliseconds(20);

// Drains the pipe to its end, keeping one byte more than the limit so that
// "too long" can be told from "exactly the limit".
std::expected<std::string, std::string> read_stream(support::UniqueFd pipe) {
  std::string held;
  char buffer[kReadBuffer];
  for (;;) {
    const ssize_t count = ::read(pipe.get(), buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(support::system_error_text(errno));
    }
    if (count == 0) break;
    const std::size_t room = kSetupOutputLimit + 1 - held.size();
    held.append(buffer, std::min(room, static_cast<std::size_t>(count)));
  }
  if (held.size() > kSetupOutputLimit) return std::unexpected(std::string(kSetupOutputTooLong));
  return held;
}

using Reader = std::future<std::expected<std::string, std::string>>;

Reader start_reader(support::UniqueFd pipe) {
  return std::async(std::launch::async, [pipe = std::move(pipe)]() mutable { return read_stream(std::move(pipe)); });
}

// True once the child has exited; it stays unreaped (a zombie keeps its
// process and group ids from being reused) until the caller waits for it.
std::expected<bool, int> exited_unreaped(pid_t pid) {
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    return std::unexpected(errno);
  }
  return info.si_pid == pid;
}

}  // namespace

std::expected<CompletedRun, std::string> bounded_output(support::ProcessSpec command,
                                                        std::chrono::milliseconds deadline) {
  command.own_process_group = true;
  command.stdin_mode = support::StdinMode::Null;
  command.output_mode = support::OutputMode::Captured;
  command.stderr_mode.reset();
  auto child = support::ChildProcess::spawn(command);
  if (!child) return std::unexpected(child.error());

  auto out = child->take_stdout();
  auto err = child->take_stderr();
  if (!out || !err) {
    child->kill();
    (void)child->wait();
    return std::unexpected(std::string("Tool output is unavailable"));
  }
  Reader out_reader = start_reader(std::move(out));
  Reader err_reader = start_reader(std::move(err));

  const auto start = std::chrono::steady_clock::now();
  bool timed_out = false;
  for (;;) {
    auto exited = exited_unreaped(child->pid());
    if (exited && *exited) break;
    if (!exited || std::chrono::steady_clock::now() - start >= deadline) {
      timed_out = true;
      break;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  // The group goes in both cases: at the deadline the run is over, and after
  // an exit nothing the child left behind may keep the pipes open.
  ::kill(-child->pid(), SIGKILL);
  auto status = child->wait();

  std::expected<std::string, std::string> stdout_result = std::unexpected(std::string());
  std::expected<std::string, std::string> stderr_result = std::unexpected(std::string());
  try {
    stdout_result = out_reader.get();
    stderr_result = err_reader.get();
  } catch (...) {
    return std::unexpected(std::string("Could not read tool output"));
  }
  if (timed_out) return std::unexpected(std::string(kSetupTimedOut));
  if (!status) return std::unexpected(status.error());
  if (!stdout_result) return std::unexpected(stdout_result.error());
  if (!stderr_result) return std::unexpected(stderr_result.error());
  return CompletedRun{*status, std::move(*stdout_result), std::move(*stderr_result)};
}

}  // namespace quorvanta::onboarding
