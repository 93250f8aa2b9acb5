#pragma once
// Whether Git runs of 250 ms or more are written to the diagnostics log. False
// at start; only configure_app_diagnostics sets it, so slow runs are reported
// only once the interface has sent that command in this run.

namespace quorvanta::git_command {

void set_slow_git_logging_enabled(bool enabled);
[[nodiscard]] bool slow_git_logging_enabled();

}  // namespace quorvanta::git_command
