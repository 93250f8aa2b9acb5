#pragma once
// Starting and watching one `gh` child, shared by the runners.

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/process.hpp"

namespace quorvanta::hosting::detail {

inline constexpr std::string_view kStartFailure = "Could not start GitHub CLI. Check its installation.";
inline constexpr std::string_view kWaitFailure = "Could not wait for GitHub CLI.";

struct GhLaunch {
  bool stdin_piped = false;
  bool capture_stderr = true;
};

// `gh` with the arguments, GH_HOST set to GitHub's host and PATH to the
// augmented PATH, standard output piped, as leader of its own process group.
std::expected<support::ChildProcess, std::string> launch_gh(
    const std::filesystem::path& gh, const std::vector<std::string>& arguments, GhLaunch launch);

enum class GhEnd { Exited, TimedOut, WaitFailed };

struct GhWait {
  GhEnd end = GhEnd::Exited;
  support::ExitStatus status;
};

// Polls until the child has exited and `drained()` says its readers are done,
// or the deadline passes, or its state cannot be read. In the last two cases
// the child's whole process group is killed and the child reaped, so that the
// readers reach the end of their pipes.
GhWait wait_for_gh(support::ChildProcess& child, std::chrono::steady_clock::time_point deadline,
                   std::chrono::milliseconds poll_interval, const std::function<bool()>& drained);

// SIGKILL to the group the child leads (also after the child itself ended),
// then reaps the child; errors are ignored.
void kill_gh_group(support::ChildProcess& child);

}  // namespace quorvanta::hosting::detail
