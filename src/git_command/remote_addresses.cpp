/*
 * Judges a remote by the text of its address alone, without touching the network or the disk. The
 * transport tests take the address as given and apply no rules, so rewritten_address has to come
 * first where rewriting matters. They share scheme_length, whose result counts as a scheme only
 * when "://" or "::" follows it.
 */
#include "git_command/remote_addresses.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "support/ascii.hpp"

namespace quorvanta::git_command {
namespace {

bool scheme_character(bool first, char c) {
  // The character tests are undefined for negative values, which a plain char can hold for bytes
  // above 127.
  const auto byte = static_cast<unsigned char>(c);
  if (std::isalpha(byte) != 0) return true;
  return !first && (std::isdigit(byte) != 0 || c == '+' || c == '.' || c == '-');
}

// The length of a leading scheme (letters, then letters, digits, + . -).
std::size_t scheme_length(std::string_view address) {
  std::size_t length = 0;
  while (length < address.size() && scheme_character(length == 0, address[length])) ++length;
  return length;
}

}  // namespace

std::string rewritten_address(std::string_view address, const InsteadOfRules& rules) {
  const std::pair<std::string, std::string>* longest = nullptr;
  for (const auto& rule : rules) {
    if (!address.starts_with(rule.second)) continue;
    if (longest == nullptr || rule.second.size() > longest->second.size()) longest = &rule;
  }
  if (longest == nullptr) return std::string(address);
  return longest->first + std::string(address.substr(longest->second.size()));
}

bool uses_plain_transport(std::string_view address) {
  const auto scheme = scheme_length(address);
  // `<helper>::<address>` names a remote helper whatever follows.
  if (scheme > 0 && address.substr(scheme).starts_with("::")) return false;
  if (scheme > 0 && address.substr(scheme).starts_with("://")) {
    static constexpr std::array<std::string_view, 7> kPlain = {
        "https", "http", "ssh", "git", "file", "git+ssh", "ssh+git"};
    const auto name = support::ascii::to_lower(address.substr(0, scheme));
    return std::ranges::find(kPlain, name) != kPlain.end();
  }
  // A local path, or `[user@]host:path` (ssh): Git's own transports.
  return true;
}

bool uses_http_transport(std::string_view address) {
  const auto scheme = scheme_length(address);
  if (scheme == 0 || !address.substr(scheme).starts_with("://")) return false;
  const auto name = support::ascii::to_lower(address.substr(0, scheme));
  return name == "http" || name == "https";
}

bool uses_ssh_transport(std::string_view address) {
  const auto scheme = scheme_length(address);
  if (scheme > 0 && address.substr(scheme).starts_with("://")) {
    const auto name = support::ascii::to_lower(address.substr(0, scheme));
    return name == "ssh" || name == "git+ssh" || name == "ssh+git";
  }
  // Git's own rule: a colon before the first slash, past a bracketed host.
  const auto colon = address.find(':');
  const auto slash = address.find('/');
  // "host:a/b" has its colon at 4 and its slash at 6, so it is ssh; "./a:b" has the slash first
  // and is a local path.
  if (colon == std::string_view::npos || (slash != std::string_view::npos && slash < colon)) {
    return false;
  }
  // A colon at the very start leaves no host, and "ext::command" names a helper.
  return colon > 0 && !(scheme > 0 && address.substr(scheme).starts_with("::"));
}

}  // namespace quorvanta::git_command
