#pragma once
// The application role: builds the window, runs the set-up step, serves the
// interface's commands and runs the event loop until the window is gone.

#include <span>
#include <string>

#include "app/window_supervisor.hpp"

namespace quorvanta::shell {

// Returns the process's exit status. A failure to build or set up the
// application is reported on standard error as "error while running
// Quorvanta: " and the error, with status 1. `start` says whether this
// window process replaces one that crashed.
int run(std::span<const std::string> arguments, const app::WindowStart& start);

}  // namespace quorvanta::shell
