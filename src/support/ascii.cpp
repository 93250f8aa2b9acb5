/*
 * Folds and tests single bytes by ASCII ranges alone, so the locale has no effect on the result.
 */
#include "support/ascii.hpp"

#include <algorithm>

namespace quorvanta::support::ascii {

std::string to_lower(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = to_lower(c);
  return lowered;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  // Texts of different lengths are unequal.
  return std::ranges::equal(a, b, [](char x, char y) { return to_lower(x) == to_lower(y); });
}

bool is_name(std::string_view text, std::string_view extra) {
  // all_of is true for an empty text, so emptiness is refused first.
  return !text.empty() && std::ranges::all_of(text, [&](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           extra.find(c) != std::string_view::npos;
  });
}

}  // namespace quorvanta::support::ascii
