#pragma once
// A configuration key's parts and the patterns the automatic-settings tables
// are written in.

#include <string>
#include <string_view>

#include "support/ascii.hpp"

namespace quorvanta::git_command {

struct KeyParts {
  std::string section;     // lower case
  std::string subsection;  // as written; empty when the key has none
  std::string variable;    // lower case
};

// Git's keys: the section up to the first dot, the variable after the last,
// the subsection (which may hold dots) between them.
inline KeyParts split_key(std::string_view key) {
  const auto first = key.find('.');
  const auto last = key.rfind('.');
  if (first == std::string_view::npos) return {support::ascii::to_lower(key), {}, {}};
  KeyParts parts{support::ascii::to_lower(key.substr(0, first)), {},
                 support::ascii::to_lower(key.substr(last + 1))};
  if (first != last) parts.subsection = std::string(key.substr(first + 1, last - first - 1));
  return parts;
}

// A pattern, in lower case: "core.bare" (no subsection), "gpg.ssh.program"
// (that subsection, as Git compares it), "remote.*.url" (any subsection), "fetch.*.*" (any key with a subsection) or "pull.*" (the
// whole section, with or without subsections).
inline bool matches(std::string_view pattern, const KeyParts& key) {
  const auto first = pattern.find('.');
  const auto last = pattern.rfind('.');
  if (pattern.substr(0, first) != key.section) return false;
  if (first == last) {
    const auto variable = pattern.substr(first + 1);
    return variable == "*" || (key.subsection.empty() && variable == key.variable);
  }
  const auto subsection = pattern.substr(first + 1, last - first - 1);
  const auto variable = pattern.substr(last + 1);
  if (key.subsection.empty() || (subsection != "*" && subsection != key.subsection)) return false;
  return variable == "*" || variable == key.variable;
}

}  // namespace quorvanta::git_command
