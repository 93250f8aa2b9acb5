/*
 * Sends a host down one of two paths: with a colon it is read as an IPv6 address and written back
 * in compressed form, otherwise it is percent-decoded and mapped to an ASCII domain name. The
 * domain path looks for forbidden characters both before and after the mapping, because each step
 * can bring new ones to light. Any step that fails makes the whole host unacceptable; no partly
 * converted name is returned.
 */
#include "desktop/url_host.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <idn2.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

#include "support/utf8.hpp"

namespace quorvanta::desktop::detail {
namespace {

std::optional<int> hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

std::optional<std::string> percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      bytes.push_back(text[i]);
      continue;
    }
    // Both digits must lie inside the text, so a "%" or "%4" at the end is refused. "%41" gives 4
    // * 16 + 1 = 65, the letter "A".
    if (i + 2 >= text.size()) return std::nullopt;
    const auto high = hex_value(text[i + 1]);
    const auto low = hex_value(text[i + 2]);
    if (!high || !low) return std::nullopt;
    bytes.push_back(static_cast<char>(*high * 16 + *low));
    i += 2;
  }
  return bytes;
}

// Characters a browser never accepts in a domain name.
bool is_forbidden_in_domain(unsigned char c) {
  // '%' is in the set because decoding happens once: "%2541" becomes "%41", and what is left of
  // the escape is refused.
  constexpr std::string_view kForbidden = " #%/:<>?@[\\]^|";
  return c < 0x20 || c == 0x7F || kForbidden.find(static_cast<char>(c)) != std::string_view::npos;
}

// The first longest run of two or more zero groups is written "::".
std::string serialize_ipv6_groups(const std::array<std::uint16_t, 8>& groups) {
  int compress = -1;
  // Starting at 1 leaves a single zero group uncompressed, and the strict comparison below keeps
  // the first of two equally long runs.
  int longest = 1;
  for (int start = 0; start < 8;) {
    int end = start;
    while (end < 8 && groups[end] == 0) ++end;
    if (end - start > longest) {
      compress = start;
      longest = end - start;
    }
    // On a nonzero group `end` equals `start`, so the step of one is what moves the scan on.
    start = std::max(end, start + 1);
  }
  std::string text = "[";
  bool skipping_zeros = false;
  for (int index = 0; index < 8; ++index) {
    if (skipping_zeros && groups[index] == 0) continue;
    skipping_zeros = false;
    if (index == compress) {
      // The group before the run has already written one colon, so only a run at the very start
      // needs both. 2001:db8:0:0:0:0:0:1 gives "2001:db8:" + ":" + "1", and ::1 starts with "::".
      text += index == 0 ? "::" : ":";
      skipping_zeros = true;
      continue;
    }
    text += fmt::format("{:x}", groups[index]);
    if (index != 7) text += ':';
  }
  text += ']';
  return text;
}

std::optional<std::string> serialize_ipv6(std::string_view literal) {
  // A zone identifier ("%25eth0") is not accepted in a web address.
  if (literal.find('%') != std::string_view::npos) return std::nullopt;
  const std::string text(literal);
  in6_addr address{};
  if (::inet_pton(AF_INET6, text.c_str(), &address) != 1) return std::nullopt;
  std::array<std::uint16_t, 8> groups{};
  for (std::size_t index = 0; index < groups.size(); ++index) {
    // The address bytes are in network order, high byte first: 0x20 and 0x01 make the group
    // 0x2001.
    groups[index] = static_cast<std::uint16_t>(address.s6_addr[2 * index] << 8 |
                                               address.s6_addr[2 * index + 1]);
  }
  return serialize_ipv6_groups(groups);
}

struct Idn2Deleter {
  void operator()(char* text) const { ::idn2_free(text); }
};

bool is_ascii(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// International names go through the Unicode IDNA mapping without the
// transitional rules, as browsers do; ASCII names are only lower-cased.
std::optional<std::string> domain_to_ascii(const std::string& domain) {
  if (is_ascii(domain)) {
    std::string lower = domain;
    // Done by hand for A to Z, so the result does not depend on the process's locale.
    std::ranges::transform(lower, lower.begin(), [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return lower;
  }
  if (!support::utf8::is_valid(domain)) return std::nullopt;
  char* raw = nullptr;
  const int status = ::idn2_to_ascii_8z(domain.c_str(), &raw, IDN2_NONTRANSITIONAL);
  // Takes ownership before the status is looked at, so the library's buffer is freed on each way
  // out.
  const std::unique_ptr<char, Idn2Deleter> converted(raw);
  if (status != IDN2_OK || converted == nullptr) return std::nullopt;
  return std::string(converted.get());
}

}  // namespace

std::optional<std::string> serialize_host(std::string_view parsed_host) {
  // GLib has removed the brackets, so a colon is what marks an IPv6 address. An encoded "%3A" does
  // not count here; it is decoded below and refused as a forbidden character.
  if (parsed_host.find(':') != std::string_view::npos) return serialize_ipv6(parsed_host);
  const auto has_forbidden = [](std::string_view text) {
    return std::ranges::any_of(
        text, [](char c) { return is_forbidden_in_domain(static_cast<unsigned char>(c)); });
  };
  // Tested before the mapping too: the IDNA library reads a C string, so an
  // encoded NUL would cut the name short there.
  const auto decoded = percent_decode(parsed_host);
  if (!decoded || has_forbidden(*decoded)) return std::nullopt;
  auto domain = domain_to_ascii(*decoded);
  // The mapping can turn other characters into ASCII ones, such as a fullwidth "％" into "%", so
  // its result is tested again.
  if (!domain || domain->empty() || has_forbidden(*domain)) return std::nullopt;
  return domain;
}

}  // namespace quorvanta::desktop::detail
