#pragma once
// A process of the test binary that ends while background work is in
// flight: it opens a repository as the window would, reads its first
// history page (which queues the page's line counts for their file and
// starts a commit-graph write), leaves a thread resolving the Git
// executable and logging, and returns from `main` at once.
//
//   <test binary> --end-while-busy <configuration directory> <repository>

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvanta::testing {

inline constexpr std::string_view kEndWhileBusyMarker = "--end-while-busy";

// The process's exit status when the arguments ask for this role.
std::optional<int> run_ending_process(std::span<const std::string> arguments);

}  // namespace quorvanta::testing
