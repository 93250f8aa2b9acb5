#pragma once
// The runner of every set-up program (ssh-keygen, ssh-add, git ls-remote):
// its own process group, standard input on the null device, both outputs
// read on two threads with 65,536 bytes kept per stream, and the whole group
// killed at the deadline. When the child exits, its group is killed too
// before the child is reaped and the readers are joined, so a descendant
// left holding the pipes can never stall the set-up.

#include <chrono>
#include <expected>
#include <string>

#include "support/process.hpp"

namespace quorvanta::onboarding {

inline constexpr std::size_t kSetupOutputLimit = 65'536;

inline constexpr char kSetupTimedOut[] =
    "Setup command timed out. Check the tool and your connection, then retry.";
inline constexpr char kSetupOutputTooLong[] = "Tool output exceeded the setup response limit";

struct CompletedRun {
  support::ExitStatus status;
  std::string stdout_bytes;
  std::string stderr_bytes;
};

// Runs the command; the error is the message for the user (a failed start
// answers the operating system's text).
std::expected<CompletedRun, std::string> bounded_output(support::ProcessSpec command,
                                                        std::chrono::milliseconds deadline);

}  // namespace quorvanta::onboarding
