#pragma once
// Starting a program for the user (a browser through xdg-open, an editor):
// it runs with this process's environment and standard streams and is never
// waited for. Starting it is the whole success; its exit status is ignored.

#include <expected>
#include <string>

#include "support/process.hpp"

namespace quorvanta::desktop {

// Starts the program of `spec` with inherited standard streams. The error is
// the operating system's description of why it could not be started. The
// child is reaped by a background thread when it ends, so it never lingers
// as a zombie, and it keeps running if this process ends first.
std::expected<void, std::string> launch_detached(support::ProcessSpec spec);

}  // namespace quorvanta::desktop
