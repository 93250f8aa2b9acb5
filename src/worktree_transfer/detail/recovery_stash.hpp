#pragma once
// Readers for the recovery stash: whether the id Git answered names a new
// stash, and which stash entry holds it.

#include <optional>
#include <string>
#include <string_view>

namespace quorvanta::worktree_transfer::detail {

// A full commit id (40 or 64 hexadecimal digits) other than the stash that
// was newest before the push.
bool is_new_stash_id(std::string_view id, const std::optional<std::string>& previous);

// In `stash list --format=%gd %H` output, the selector (such as stash@{0}) of
// the first line whose text after its first space is the id.
std::optional<std::string> stash_selector(std::string_view listing, std::string_view id);

}  // namespace quorvanta::worktree_transfer::detail
