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

// Where an address ends inside running text.
bool ends_address(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\'' || c == '"' || c == '<' ||
         c == '>' || c == ')' || c == '`';
}

// Where one parameter of a query (or of a path segment) ends.
bool ends_parameter(char c, bool in_path) {
  if (ends_address(c) || c == '#') return true;
  if (in_path) return c == '/' || c == ';' || c == '?';
  return c == '&' || c == ';';
}

// One parameter starting at `position` copied with its value hidden: "name="
// stays and what follows is hidden; a parameter without "=" is all value
// unless it stands in a path ("/a;type" keeps its word). Returns where the
// parameter ends.
std::size_t append_parameter(std::string& result, std::string_view text, std::size_t position,
                             bool in_path) {
  std::size_t end = position;
  while (end < text.size() && !ends_parameter(text[end], in_path)) ++end;
  const std::string_view parameter = text.substr(position, end - position);
  const std::size_t equals = parameter.find('=');
  if (equals != std::string_view::npos) {
    result.append(parameter.substr(0, equals + 1));
    if (equals + 1 < parameter.size()) result.append(kHidden);
  } else if (in_path || parameter.empty()) {
    result.append(parameter);
  } else {
    result.append(kHidden);
  }
  return end;
}

// The query from its "?" on, every value hidden; returns where it ends.
std::size_t append_query(std::string& result, std::string_view text, std::size_t question) {
  result.push_back('?');
  std::size_t position = question + 1;
  while (true) {
    position = append_parameter(result, text, position, false);
    if (position >= text.size() || (text[position] != '&' && text[position] != ';')) return position;
    result.push_back(text[position++]);
  }
}

// The rest of an address after its authority: the path stays, except the
// values of its ";name=value" parameters; every query value and the whole
// fragment are hidden. Returns where the address ends.
std::size_t append_after_authority(std::string& result, std::string_view text, std::size_t position) {
  while (position < text.size() && !ends_address(text[position])) {
    const char c = text[position];
    if (c == '?') {
      position = append_query(result, text, position);
    } else if (c == '#') {
      std::size_t end = position + 1;
      while (end < text.size() && !ends_address(text[end])) ++end;
      result.push_back('#');
      if (end > position + 1) result.append(kHidden);
      position = end;
    } else if (c == ';') {
      result.push_back(';');
      position = append_parameter(result, text, position + 1, true);
    } else {
      result.push_back(c);
      ++position;
    }
  }
  return position;
}

// A query outside an address with a scheme ("GET /api?session=…" in a trace)
// starts at a "?" followed by a name and "=".
bool starts_query(std::string_view text, std::size_t question) {
  std::size_t end = question + 1;
  while (end < text.size() && !ends_parameter(text[end], false) && text[end] != '=') ++end;
  return end > question + 1 && end < text.size() && text[end] == '=';
}

// Secrets travel in many parameters under many names (apikey, passwd,
// session, code, sig, a fragment's access_token…), so a value is hidden by
// where it stands, not by what it is called: in every address with a scheme,
// each query value, each path parameter's value and the fragment; elsewhere,
// each value of a "?name=value" query. Scheme, host, port and path stay.
std::string redact_address_values(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  std::size_t position = 0;
  while (position < text.size()) {
    if (const std::size_t scheme = scheme_length(text, position); scheme > 0) {
      std::size_t authority_end = position + scheme;
      while (authority_end < text.size() && !ends_authority(text[authority_end])) ++authority_end;
      result.append(text.substr(position, authority_end - position));
      position = append_after_authority(result, text, authority_end);
    } else if (text[position] == '?' && starts_query(text, position)) {
      position = append_query(result, text, position);
    } else {
      result.push_back(text[position++]);
    }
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
      redact_looked_up_user(redact_address_values(redact_user_secret(redact_url_user_info(text)))));
}

}  // namespace quorvanta::support
