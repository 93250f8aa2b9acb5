#pragma once
// A process of the test binary that runs a stand-in window under the
// window supervisor (app/window_supervisor.hpp). Each start of the stand-in
// appends a line to `<directory>/starts` ("0" at the first start, else the
// signal that ended the one before), then behaves as `<how>` says:
//   crash-once   crashes (SIGTRAP) at the first start, exits 7 after a restart
//   keeps-crashing  crashes (SIGSEGV) at every start
//   killed       ends by SIGKILL, which is no crash
//   waits        writes "ready" to `<directory>/ready` and exits 3 on SIGTERM
//
//   <test binary> --supervised-window <how> <directory>

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvanta::testing {

inline constexpr std::string_view kSupervisedWindowMarker = "--supervised-window";

// The process's exit status when the arguments ask for this role.
std::optional<int> run_supervised_window(std::span<const std::string> arguments);

}  // namespace quorvanta::testing
