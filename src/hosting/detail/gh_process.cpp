/*
 * Starts `gh` as leader of its own process group and polls it until it and the readers of its
 * pipes are done, killing the whole group when the deadline passes or its state cannot be read.
 */
#include "hosting/detail/gh_process.hpp"

#include <signal.h>

#include <thread>

#include "git_authentication/git_authentication.hpp"
#include "process_environment/process_environment.hpp"

namespace quorvanta::hosting::detail {

std::expected<support::ChildProcess, std::string> launch_gh(
    const std::filesystem::path& gh, const std::vector<std::string>& arguments, GhLaunch launch) {
  support::ProcessSpec spec = process_environment::background_command(gh);
  spec.arguments = arguments;
  spec.set_env("GH_HOST", std::string(git_authentication::kHostingServiceHost));
  spec.set_env("PATH", process_environment::augmented_path());
  spec.stdin_mode = launch.stdin_piped ? support::StdinMode::Piped : support::StdinMode::Null;
  spec.output_mode = support::OutputMode::Captured;
  spec.stderr_mode = launch.capture_stderr ? support::OutputMode::Captured : support::OutputMode::Null;
  // kill_gh_group signals the negated pid, which reaches a group only if the child leads one.
  spec.own_process_group = true;
  auto child = support::ChildProcess::spawn(spec);
  if (!child) return std::unexpected(std::string(kStartFailure));
  return std::move(*child);
}

void kill_gh_group(support::ChildProcess& child) {
  ::kill(-child.pid(), SIGKILL);
  (void)child.wait();
}

GhWait wait_for_gh(support::ChildProcess& child, std::chrono::steady_clock::time_point deadline,
                   std::chrono::milliseconds poll_interval, const std::function<bool()>& drained) {
  for (;;) {
    auto ended = child.try_wait();
    if (!ended) {
      kill_gh_group(child);
      return {GhEnd::WaitFailed, {}};
    }
    // Exit alone is not enough: a process started by gh may still hold the pipes open. This is
    // tested before the deadline, so a child found done late still counts as exited.
    if (*ended && drained()) return {GhEnd::Exited, **ended};
    if (std::chrono::steady_clock::now() >= deadline) {
      kill_gh_group(child);
      return {GhEnd::TimedOut, {}};
    }
    std::this_thread::sleep_for(poll_interval);
  }
}

}  // namespace quorvanta::hosting::detail
