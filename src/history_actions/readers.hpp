#pragma once
// Opening a repository for a history action, and the small Git reads every
// plan and execute is made of. Ids and listings come from Git's standard
// output only, so a warning Git prints never becomes part of them. None of
// these runs is entered in the operation log.

#include <expected>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "history_actions/records.hpp"
#include "repository/records.hpp"
#include "repository/repository_error.hpp"

namespace quorvanta::history_actions {

using repository::RepositoryError;
using repository::RepositorySummary;
template <typename T>
using Result = std::expected<T, RepositoryError>;

// A refusal of this program's own, read as the text alone.
RepositoryError refusal(std::string text);

// Git's own failure (its output, or an answer this code cannot read), read as
// "Git failed: <text>".
RepositoryError git_failure(std::string text);

// Refuses a revision that Git would read as an option.
Result<void> refuse_option_like(std::initializer_list<std::string_view> revisions);

// The opened repository, refused when it is bare or a Git operation (or an
// unresolved conflict) is in progress.
Result<RepositorySummary> history_action_repository(const std::filesystem::path& path);

// The full id of HEAD; Git's message on an unborn branch.
Result<std::string> read_head(const std::filesystem::path& repository);

// The full id of the commit a revision names (a tag resolves to its commit).
Result<std::string> resolve_commit(const std::filesystem::path& repository,
                                   std::string_view revision);

// The subject line of a commit, empty for an empty message.
Result<std::string> commit_subject(const std::filesystem::path& repository,
                                   std::string_view commit);

// Whether `ancestor` is `descendant` or one of its ancestors.
Result<bool> is_ancestor(const std::filesystem::path& repository, std::string_view ancestor,
                         std::string_view descendant);

// Paths with staged, unstaged or untracked changes, as `git status --porcelain`
// prints them (a rename gives its new path; quoted paths stay quoted).
Result<std::vector<std::string>> working_tree_paths(const std::filesystem::path& repository);
std::vector<std::string> parse_dirty_paths(std::string_view output);

// The commits reachable from `to` and not from `from`, oldest first.
Result<std::vector<RebaseCommit>> rebase_commits(const std::filesystem::path& repository,
                                                 std::string_view from, std::string_view to);

// Lines of "<id>\x1f<subject>"; a line without the separator fails with `failure`.
Result<std::vector<RebaseCommit>> parse_commit_lines(std::string_view output,
                                                     std::string_view failure);

// The lines of a Git listing: split at line feeds, a carriage return before
// the line feed removed, empty lines skipped.
std::vector<std::string_view> listing_lines(std::string_view output);

}  // namespace quorvanta::history_actions
