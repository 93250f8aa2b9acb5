/*
 * Turns a free-form reason into a quoted field for a diagnostics line, byte by byte.
 */
#include "read_only_git/decline_reason.hpp"

#include <fmt/format.h>

namespace quorvanta::read_only_git {

std::string decline_reason(std::string_view reason) {
  std::string text = " reason=\"";
  text.reserve(text.size() + reason.size() + 1);
  for (const char c : reason) {
    // Where char is signed, UTF-8 bytes above 0x7f are negative and would pass the test below
    // 0x20. As unsigned bytes they are copied unchanged.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      text += '\\';
      text += c;
    } else if (c == '\n') {
      text += "\\n";
    } else if (byte < 0x20 || byte == 0x7f) {
      // A tab, for example, becomes \x09.
      text += fmt::format("\\x{:02x}", byte);
    } else {
      text += c;
    }
  }
  text += '"';
  return text;
}

}  // namespace quorvanta::read_only_git
