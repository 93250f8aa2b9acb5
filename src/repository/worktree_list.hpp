#pragma once
// Reader of `git worktree list --porcelain`: one record per worktree, in
// Git's order. Newer Git separates the lines with NUL bytes (`-z`), so a path
// holding a line feed survives; older Git separates them with line feeds.

#include <expected>
#include <string_view>
#include <vector>

#include "repository/records.hpp"
#include "repository/repository_error.hpp"

namespace quorvanta::repository {

enum class ListingSeparator { LineFeed, Nul };

// The records of the listing, with `stale` and `sourceBranch` not yet known,
// or GitFailed "unexpected worktree list output" when a line comes before the
// first "worktree " line. The text is Git's bytes as they came: paths keep them
// exactly, the other values are decoded with invalid bytes replaced.
std::expected<std::vector<WorktreeSummary>, RepositoryError> parse_worktree_list(
    std::string_view text, ListingSeparator separator = ListingSeparator::LineFeed);

}  // namespace quorvanta::repository
