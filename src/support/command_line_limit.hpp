#pragma once
// How a spawn refuses a command line the system cannot take (one argument
// longer than the kernel's limit for one, or all of them together too long):
// the start of its error text, which names the cause rather than the program.

#include <string_view>

namespace quorvanta::support {

inline constexpr std::string_view kCommandLineTooLong = "the command line is too long";

}  // namespace quorvanta::support
