#pragma once
// Checks on revision texts and object ids before they reach a Git command
// line, where a leading "-" would be read as an option.

#include <optional>
#include <string>
#include <string_view>

namespace quorvanta::support::revision_text {

// 40 (SHA-1) or 64 (SHA-256) hexadecimal digits.
bool is_object_id(std::string_view text);

// The refusal text for a revision that would read as an option; none when the
// revision may be passed on.
std::optional<std::string> option_like_revision(std::string_view revision);

}  // namespace quorvanta::support::revision_text
