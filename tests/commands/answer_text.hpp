#pragma once
// What a command's answer says when a test expects it to fail.

#include <string>

#include "commands/registry.hpp"

namespace quorvanta::testing {

// The answer's error, or "(succeeded)" when the command did not fail.
inline std::string error_of(const commands::Answer& answer) {
  return answer ? "(succeeded)" : answer.error();
}

}  // namespace quorvanta::testing
