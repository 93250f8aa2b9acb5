#include "support/redact.hpp"

#include <array>

#include "support/ascii.hpp"

namespace quorvanta::support {
namespace {

constexpr std::array<std::string_view, 2> kSchemes{"https://", "http://"};
constexpr std::string_view kHidden = "***";

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t index = 0; index < prefix.size(); ++index) {
    if (ascii::to_lower(text[index]) != prefix[index]) return false;
  }
  return true;
}

// Length of the scheme and "://" when a URL starts here, else 0.
std::size_t scheme_length(std::string_view text) {
  for (std::string_view scheme : kSchemes) {
    if (starts_with_ignoring_case(text, scheme)) return scheme.size();
  }
  return 0;
}

// The authority ends where the path, query or fragment begins, or where the
// URL itself ends inside running text.
bool ends_authority(char c) {
  switch (c) {
    case '/':
    case '?':
    case '#':
    case ' ':
    case '\t':
    case '\n':
    case '\r':
    case '\'':
    case '"':
    case '<':
    case '>':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string redact_url_user_info(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  std::size_t position = 0;
  while (position < text.size()) {
    const std::size_t scheme = scheme_length(text.substr(position));
    if (scheme == 0) {
      result.push_back(text[position++]);
      continue;
    }
    const std::size_t authority = position + scheme;
    std::size_t end = authority;
    while (end < text.size() && !ends_authority(text[end])) ++end;
    const std::size_t at = text.substr(authority, end - authority).rfind('@');
    result.append(text.substr(position, scheme));
    if (at != std::string_view::npos && at > 0) {
      result.append(kHidden);
      result.append(text.substr(authority + at, end - authority - at));
    } else {
      result.append(text.substr(authority, end - authority));
    }
    position = end;
  }
  return result;
}

}  // namespace quorvanta::support
