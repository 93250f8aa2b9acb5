#pragma once

#include <functional>

#include "commands/registry.hpp"

namespace quorvanta::shell {

// Receives a "shell:" request's one answer, on the main thread.
using Completion = std::function<void(commands::Answer)>;

}  // namespace quorvanta::shell
