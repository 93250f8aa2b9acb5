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

namespace {

// Where a "user:secret" before an "@" begins: after white space, a quote, a
// bracket, a slash or a separator.
bool starts_user_info(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\'' || c == '"' || c == '<' ||
         c == '(' || c == '[' || c == '/' || c == '@' || c == '=' || c == ',' || c == ';' ||
         c == '`';
}

std::string redact_user_secret(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  std::size_t copied = 0;
  for (std::size_t at = text.find('@'); at != std::string_view::npos; at = text.find('@', at + 1)) {
    std::size_t start = at;
    while (start > copied && !starts_user_info(text[start - 1])) --start;
    const std::string_view user_info = text.substr(start, at - start);
    const std::size_t colon = user_info.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == user_info.size()) continue;
    if (at + 1 >= text.size() || starts_user_info(text[at + 1])) continue;  // no host follows
    result.append(text.substr(copied, start - copied)).append(kHidden);
    copied = at;
  }
  result.append(text.substr(copied));
  return result;
}

bool ends_query_value(char c) {
  return c == '&' || c == '#' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\'' ||
         c == '"' || c == '<' || c == '>' || c == ')' || c == '`';
}

std::string redact_query_tokens(std::string_view text) {
  static constexpr std::string_view kNames[] = {"access_token", "private_token", "token", "key",
                                                "password"};
  std::string result;
  result.reserve(text.size());
  std::size_t position = 0;
  while (position < text.size()) {
    const char c = text[position];
    result.push_back(c);
    ++position;
    if (c != '?' && c != '&') continue;
    for (const auto name : kNames) {
      const std::string_view rest = text.substr(position);
      if (rest.size() <= name.size() || rest[name.size()] != '=' ||
          ascii::to_lower(rest.substr(0, name.size())) != name) {
        continue;
      }
      std::size_t end = position + name.size() + 1;
      while (end < text.size() && !ends_query_value(text[end])) ++end;
      result.append(rest.substr(0, name.size() + 1)).append(kHidden);
      position = end;
      break;
    }
  }
  return result;
}

}  // namespace

std::string redact_credentials(std::string_view text) {
  return redact_query_tokens(redact_user_secret(redact_url_user_info(text)));
}

}  // namespace quorvanta::support
