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

// The words that mark a query parameter's value as a secret, wherever they
// stand in its name: "api_key", "X-Amz-Signature", "accessToken", "sig".
constexpr std::string_view kSecretWords[] = {"token",  "key",      "sig",  "signature",
                                             "secret", "auth",     "password", "pass",
                                             "pwd",    "credential"};

bool is_secret_word(std::string_view word) {
  const auto lower = ascii::to_lower(word);
  for (const auto secret : kSecretWords) {
    if (lower == secret) return true;
  }
  return false;
}

// A name's words: split at every character that is not a letter or digit,
// and where a lower-case letter meets a capital ("accessToken").
bool names_a_secret(std::string_view name) {
  std::size_t start = 0;
  for (std::size_t index = 0; index <= name.size(); ++index) {
    const bool end = index == name.size();
    const bool separator = !end && !is_letter(name[index]) && !(name[index] >= '0' && name[index] <= '9');
    const bool camel = !end && !separator && index > start && name[index] >= 'A' &&
                       name[index] <= 'Z' && name[index - 1] >= 'a' && name[index - 1] <= 'z';
    if (!end && !separator && !camel) continue;
    if (index > start && is_secret_word(name.substr(start, index - start))) return true;
    start = camel ? index : index + 1;
  }
  return false;
}

bool ends_query_name(char c) { return c == '=' || ends_query_value(c); }

std::string redact_query_tokens(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  std::size_t position = 0;
  while (position < text.size()) {
    const char c = text[position];
    result.push_back(c);
    ++position;
    if (c != '?' && c != '&') continue;
    std::size_t name_end = position;
    while (name_end < text.size() && !ends_query_name(text[name_end])) ++name_end;
    if (name_end == position || name_end == text.size() || text[name_end] != '=' ||
        !names_a_secret(text.substr(position, name_end - position))) {
      continue;
    }
    std::size_t end = name_end + 1;
    while (end < text.size() && !ends_query_value(text[end])) ++end;
    result.append(text.substr(position, name_end + 1 - position)).append(kHidden);
    position = end;
  }
  return result;
}

// Git and curl name the host they could not reach as written, so a
// "TOKEN@host" from an address like git://TOKEN@host appears whole after
// these words; the part before the "@" is hidden.
std::string redact_looked_up_user(std::string_view text) {
  static constexpr std::string_view kLookUps[] = {"look up ", "resolve host: ", "resolve host ",
                                                  "connect to "};
  const auto lower = ascii::to_lower(text);
  std::string result;
  result.reserve(text.size());
  std::size_t copied = 0;
  for (std::size_t position = 0; position < text.size(); ++position) {
    std::size_t host = std::string::npos;
    for (const auto phrase : kLookUps) {
      if (std::string_view(lower).substr(position).starts_with(phrase)) host = position + phrase.size();
    }
    if (host == std::string::npos || host < copied) continue;
    std::size_t end = host;
    while (end < text.size() && (text[end] == '@' || !starts_user_info(text[end])) &&
           text[end] != ')') {
      ++end;
    }
    const auto at = text.substr(host, end - host).rfind('@');
    if (at == std::string_view::npos || at == 0 || text.substr(host, at) == kHidden) continue;
    result.append(text.substr(copied, host - copied)).append(kHidden);
    copied = host + at;
    position = end;
  }
  result.append(text.substr(copied));
  return result;
}

// The value of an Authorization or Proxy-Authorization header, to the end of
// its line, wherever one is printed (Git's traces, when the user turned their
// own redaction off).
std::string redact_authorization_headers(std::string_view text) {
  static constexpr std::string_view kHeader = "authorization:";
  const auto lower = ascii::to_lower(text);
  std::string result;
  result.reserve(text.size());
  std::size_t copied = 0;
  for (auto found = lower.find(kHeader); found != std::string::npos;
       found = lower.find(kHeader, copied)) {
    std::size_t value = found + kHeader.size();
    while (value < text.size() && (text[value] == ' ' || text[value] == '\t')) ++value;
    std::size_t end = value;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
    result.append(text.substr(copied, value - copied));
    if (end > value) result.append(kHidden);
    copied = end;
  }
  result.append(text.substr(copied));
  return result;
}

}  // namespace

std::string redact_credentials(std::string_view text) {
  return redact_authorization_headers(
      redact_looked_up_user(redact_query_tokens(redact_user_secret(redact_url_user_info(text)))));
}

}  // namespace quorvanta::support
