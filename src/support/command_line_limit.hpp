#pragma once
// How a spawn refuses a command line the system cannot take (one argument
// longer than the kernel's limit for one, or all of them together too long,
// or a NUL inside): the start of its error text, which names the cause rather
// than the program.

#include <string_view>

namespace quorvanta::support {

inline constexpr std::string_view kCommandLineTooLong = "the command line is too long";
// A program or argument that holds a NUL byte, which no command line can carry.
inline constexpr std::string_view kNulInCommandLine = "the command line holds a NUL character";

}  // namespace quorvanta::support
