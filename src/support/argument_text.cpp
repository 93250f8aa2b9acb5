/*
 * Scans a text for forbidden control characters and words the refusal, starting with the caller's
 * name for it.
 */
#include "support/argument_text.hpp"

#include <fmt/format.h>

namespace quorvanta::support::argument_text {

bool breaks_lines(std::string_view text) {
  // The length 3 is spelled out: measured as a C string, the set would end at its leading NUL and
  // match nothing.
  return text.find_first_of(std::string_view("\0\n\r", 3)) != std::string_view::npos;
}

std::optional<std::string> line_breaking(std::string_view text, std::string_view what) {
  if (!breaks_lines(text)) return std::nullopt;
  return fmt::format("{} must not contain NUL, line feed or carriage return characters", what);
}

std::optional<std::string> nul_inside(std::string_view text, std::string_view what) {
  if (text.find('\0') == std::string_view::npos) return std::nullopt;
  return fmt::format("{} must not contain NUL characters", what);
}

}  // namespace quorvanta::support::argument_text
