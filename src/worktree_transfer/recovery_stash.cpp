/*
 * Reads Git's text answers about stashes without running Git. An id is accepted on its length and
 * digits alone, so nothing here shows that the commit exists.
 */
#include "worktree_transfer/detail/recovery_stash.hpp"

#include <algorithm>

#include "repository/inspection_readers.hpp"

namespace quorvanta::worktree_transfer::detail {

bool is_new_stash_id(std::string_view id, const std::optional<std::string>& previous) {
  // An unchanged newest id means the push made no stash.
  if (previous && id == *previous) return false;
  if (id.size() != 40 && id.size() != 64) return false;
  return std::ranges::all_of(id, [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

std::optional<std::string> stash_selector(std::string_view listing, std::string_view id) {
  for (const auto line : repository::inspection::output_lines(listing)) {
    const auto space = line.find(' ');
    if (space == std::string_view::npos) continue;
    // For the line "stash@{1} abc" and the id "abc" the answer is "stash@{1}"; the match is exact,
    // so letter case counts.
    if (line.substr(space + 1) == id) return std::string(line.substr(0, space));
  }
  return std::nullopt;
}

}  // namespace quorvanta::worktree_transfer::detail
