#pragma once
// ASCII letter case: the comparisons that names of Git hosts, programs and
// logins use, where every byte beyond ASCII is compared as it stands.

#include <string>
#include <string_view>

namespace quorvanta::support::ascii {

constexpr char to_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// ASCII letters lowered, every other byte kept.
std::string to_lower(std::string_view text);

bool equals_ignoring_case(std::string_view a, std::string_view b);

// Non-empty, and every byte an ASCII letter or digit or one of `extra`: the
// shape of logins and names on hosting services.
bool is_name(std::string_view text, std::string_view extra);

}  // namespace quorvanta::support::ascii
