/*
 * Checks an identifier's length first and its bytes second, and reports the first rule broken
 * under the caller's label.
 */
#include "terminal/session_id.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace quorvanta::terminal {
namespace {

// Spelled out as ranges so that the locale has no influence; bytes of multi-byte UTF-8 characters
// match none of them.
bool allowed(char byte) {
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
         (byte >= '0' && byte <= '9') || byte == '-' || byte == '_';
}

}  // namespace

std::expected<void, std::string> check_identifier(std::string_view text, std::string_view label,
                                                  std::size_t max) {
  if (text.empty() || text.size() > max) {
    return std::unexpected(fmt::format("{} must be between 1 and {} bytes", label, max));
  }
  if (!std::ranges::all_of(text, allowed)) {
    return std::unexpected(
        fmt::format("{} may contain only ASCII letters, numbers, '-' and '_'", label));
  }
  return {};
}

}  // namespace quorvanta::terminal
