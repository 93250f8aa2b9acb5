/*
 * Splits a URL text into scheme, host, port and path so that differing spellings can be compared.
 * The text is cleaned first, then the scheme is read off the front and decides the rest. Schemes
 * in the table get slash repair, a required host and default-port removal, while others keep host
 * and port as written. Views into the cleaned text are cut down step by step until only the path
 * is left.
 */
#include "hosting/absolute_url.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>
#include <vector>

#include "support/ascii.hpp"

namespace quorvanta::hosting {
namespace {

// The schemes with a host of their own kind and, for some, a default port.
constexpr std::array<std::pair<std::string_view, int>, 6> kSpecialSchemes = {{
    {"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443}, {"ftp", 21}, {"file", -1}}};

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Leading and trailing C0 controls and spaces go, and tabs and line breaks anywhere.
std::string cleaned(std::string_view text) {
  // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative, count as
  // below 0x20 and be trimmed.
  const auto outside = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!text.empty() && outside(text.front())) text.remove_prefix(1);
  while (!text.empty() && outside(text.back())) text.remove_suffix(1);
  std::string kept;
  std::ranges::copy_if(text, std::back_inserter(kept),
                       [](char c) { return c != '\t' && c != '\n' && c != '\r'; });
  return kept;
}

// Nothing unless the text starts with a letter and runs on in scheme characters up to a colon:
// "HTTPS:" gives "https", while "a/b:c" gives nothing because the slash comes first.
std::optional<std::string> scheme_of(std::string_view text) {
  if (text.empty() || !is_alpha(text.front())) return std::nullopt;
  std::size_t end = 1;
  while (end < text.size() && (is_alpha(text[end]) || is_digit(text[end]) || text[end] == '+' ||
                               text[end] == '-' || text[end] == '.')) {
    ++end;
  }
  if (end == text.size() || text[end] != ':') return std::nullopt;
  return support::ascii::to_lower(text.substr(0, end));
}

// `twice` picks the test for ".."; a dot may also be written %2e, in either case of the letter.
bool is_dot_segment(std::string_view segment, bool twice) {
  const std::string lower = support::ascii::to_lower(segment);
  if (!twice) return lower == "." || lower == "%2e";
  return lower == ".." || lower == ".%2e" || lower == "%2e." || lower == "%2e%2e";
}

// The path after its first "/" as segments, "." and ".." resolved; a path
// ending in such a segment ends in "/".
std::string resolved_path(std::string_view path) {
  if (path.empty()) return {};
  path.remove_prefix(1);
  std::vector<std::string_view> segments;
  for (bool last = false; !last;) {
    const auto slash = path.find('/');
    last = slash == std::string_view::npos;
    const auto segment = path.substr(0, slash);
    if (is_dot_segment(segment, true)) {
      // At the root ".." has nothing to remove and is dropped. In "/a/b/.." it removes "b" and,
      // being last, adds an empty segment, which gives "/a/".
      if (!segments.empty()) segments.pop_back();
      if (last) segments.emplace_back();
    } else if (is_dot_segment(segment, false)) {
      if (last) segments.emplace_back();
    } else {
      segments.push_back(segment);
    }
    if (!last) path.remove_prefix(slash + 1);
  }
  std::string text;
  for (const auto segment : segments) {
    text += '/';
    text += segment;
  }
  return text;
}

// The port text: digits only, at most 65535; an empty one is no port.
struct PortText {
  bool valid = false;
  std::optional<std::uint16_t> port;
};

PortText port_of(std::string_view text) {
  if (text.empty()) return {true, std::nullopt};
  if (!std::ranges::all_of(text, is_digit)) return {};
  std::uint32_t value = 0;
  for (const char c : text) {
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    // Checked after each digit, so a long text stops before `value` can overflow; leading zeros
    // pass, "0080" being 80.
    if (value > 65535) return {};
  }
  return {true, static_cast<std::uint16_t>(value)};
}

}  // namespace

std::optional<AbsoluteUrl> parse_absolute_url(std::string_view original) {
  std::string text = cleaned(original);
  auto scheme = scheme_of(text);
  if (!scheme) return std::nullopt;
  std::string_view rest = std::string_view(text).substr(scheme->size() + 1);
  const auto special = std::ranges::find(kSpecialSchemes, *scheme,
                                         &std::pair<std::string_view, int>::first);
  const bool is_special = special != kSpecialSchemes.end();
  // Changes characters in place after `rest` was taken; length and buffer stay the same, so `rest`
  // sees the new slashes.
  if (is_special) std::ranges::replace(text, '\\', '/');

  AbsoluteUrl url{std::move(*scheme), std::nullopt, std::nullopt, {}};
  const auto path_end = [](std::string_view from) { return from.find_first_of("?#"); };
  if (is_special) {
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  } else if (rest.starts_with("//")) {
    rest.remove_prefix(2);
  } else {
    url.path = std::string(rest.substr(0, path_end(rest)));  // no authority: an opaque path
    return url;
  }

  const auto authority_end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authority_end);
  rest = authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);
  // The last "@" ends the user information, so "u@v@host" leaves "host".
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  // Finds the port's colon outside brackets: in "[::1]:8080" the colons at 1 and 2 are skipped and
  // the one at 5 splits off "8080".
  std::size_t colon = std::string_view::npos;
  for (std::size_t i = 0, depth = 0; i < authority.size(); ++i) {
    if (authority[i] == '[') depth = 1;
    if (authority[i] == ']') depth = 0;
    if (authority[i] == ':' && depth == 0) {
      colon = i;
      break;
    }
  }
  const std::string_view host = authority.substr(0, colon);
  auto port = port_of(colon == std::string_view::npos ? std::string_view()
                                                      : authority.substr(colon + 1));
  if (!port.valid) return std::nullopt;
  if (is_special && (host.empty() || special->second == -1)) {
    return std::nullopt;  // a web host cannot be empty; file hosts are not read here
  }
  // Port 443 on https becomes no port, the same as leaving it out; a scheme outside the table has
  // no default to compare with.
  if (port.port && is_special && *port.port == special->second) port.port.reset();
  // Outside the table an empty host is allowed and stays a present, empty string, unlike the
  // missing host of an opaque path.
  url.host = is_special ? support::ascii::to_lower(host) : std::string(host);
  url.port = port.port;
  url.path = resolved_path(rest.substr(0, path_end(rest)));
  // A web URL means the same with no path as with a bare slash, so both give "/".
  if (is_special && url.path.empty()) url.path.push_back('/');
  return url;
}

}  // namespace quorvanta::hosting
