#include "support/redact.hpp"

#include "support/ascii.hpp"

namespace quorvanta::support {
namespace {

constexpr std::string_view kHidden = "***";

bool is_letter(char c) { return ascii::to_lower(c) >= 'a' && ascii::to_lower(c) <= 'z'; }

bool is_scheme_character(char c) {
  return is_letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Length of a scheme and "://" when a URL starts at `position`, else 0. Any
// scheme counts (https, ssh, ftp, git+ssh…); it starts with a letter and not
// in the middle of a word.
std::size_t scheme_length(std::string_view text, std::size_t position) {
  if (!is_letter(text[position])) return 0;
  if (position > 0 && is_scheme_character(text[position - 1])) return 0;
  std::size_t end = position + 1;
  while (end < text.size() && is_scheme_character(text[end])) ++end;
  return text.substr(end).starts_with("://") ? end + 3 - position : 0;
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
    const std::size_t scheme = scheme_length(text, position);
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
