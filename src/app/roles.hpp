#pragma once
// Role selection: the argument right after the program name may ask this
// executable to serve one of its helper roles instead of opening the window.

#include <span>
#include <string>

namespace quorvanta::app {

// True when a helper role took the process; the process then ends with status 0
// unless the role ended it already.
bool run_helper_role(std::span<const std::string> arguments);

}  // namespace quorvanta::app
