#pragma once
// Which references a history listing walks from, and in what order.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "history/commit_filter.hpp"
#include "history/commit_summary.hpp"
#include "references/repository_reference.hpp"
#include "repository/records.hpp"
#include "repository/repository_error.hpp"

namespace quorvanta::history {

// Parent ids (first parent first) of one commit, and whether its author
// matched a focused author term.
struct AuthorLineCommit {
  std::vector<std::string> parents;
  bool matched = false;
};

// The ordered, duplicate-free roots. `references` are the references the
// filter matched; pinned branches count only while a smart history filter
// (a "~" term or a focused author) is active.
// `head` is the commit HEAD points at, none while it is unborn.
std::expected<std::vector<HistoryRoot>, repository::RepositoryError> history_roots(
    const std::filesystem::path& repository, const std::string& query,
    const std::vector<references::RepositoryReference>& references,
    const std::vector<std::string>& pinned_branches, const std::optional<std::string>& head);

// Sorts roots by (priority, short name, full name) and drops a root equal
// to the one before it.
void order_roots(std::vector<HistoryRoot>& roots);

// The commit of an opened repository's HEAD, none while it is unborn.
std::optional<std::string> head_commit(const repository::HeadState& head);

// 0 for "HEAD", 1 for a short name without "/", 2 otherwise; and the short name.
std::pair<std::uint8_t, std::string> history_root_priority(std::string_view full_name);

// refs/heads/x gives x, refs/remotes/origin/x gives x, anything else itself.
std::string branch_name(std::string_view full_name);

// The targets of the references whose line carries a commit by a focused
// author, found in the `log --all` listing.
std::expected<std::unordered_set<std::string>, repository::RepositoryError>
branch_targets_with_authors(const std::filesystem::path& repository,
                            const std::vector<references::RepositoryReference>& all_references,
                            const std::vector<CommitMatcher>& matchers);

// The same search over an already listed history.
std::unordered_set<std::string> author_branch_targets(
    const std::unordered_map<std::string, AuthorLineCommit>& commits,
    const std::vector<references::RepositoryReference>& all_references);

}  // namespace quorvanta::history
