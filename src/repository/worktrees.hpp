#pragma once
// The worktrees of a repository: listing them, checking the names a new one is
// made from, recording the branch a worktree branch was made from, removing a
// worktree and dropping the reference of one whose directory has vanished.
// Creating one opens it as a repository, so that lives on RepositoryStore.
//
// Validation failures are Refused errors, so the user reads the text alone;
// only Git's own failures read "Git failed: ". Blocking: everything here but
// the name checks runs Git.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "repository/records.hpp"
#include "repository/repository_error.hpp"

namespace quorvanta::repository {

// The worktrees in Git's order. The entry that is the repository's own
// directory carries the repository's canonical path; a prunable entry whose
// directory is gone is stale; a branch's recorded source branch is filled in.
std::expected<std::vector<WorktreeSummary>, RepositoryError> list_worktrees(
    const std::filesystem::path& repository);

// Equal component by component, or two existing directories with the same
// device and inode numbers (symbolic links followed).
bool paths_refer_to_same_directory(const std::filesystem::path& left,
                                   const std::filesystem::path& right);

// The local branch that `branch` was created from for a worktree, kept in
// branch.<branch>.quorvanta-source; none when unset or empty.
std::expected<std::optional<std::string>, RepositoryError> worktree_branch_source(
    const std::filesystem::path& repository, std::string_view branch);
std::expected<void, RepositoryError> set_worktree_branch_source(
    const std::filesystem::path& repository, std::string_view branch, std::string_view source);

// Whether refs/heads/<branch> resolves.
std::expected<bool, RepositoryError> local_worktree_branch_exists(
    const std::filesystem::path& repository, std::string_view branch);

// The trimmed remote name: not empty, no white space inside, not an option.
std::expected<std::string, RepositoryError> clean_worktree_remote(std::string_view remote);

// The trimmed branch name: not empty and not an option. Its form is checked
// against the repository by check_worktree_branch_name.
std::expected<std::string, RepositoryError> clean_worktree_branch(std::string_view branch);

// Git accepts the name as a branch name (`check-ref-format --branch`).
std::expected<void, RepositoryError> check_worktree_branch_name(
    const std::filesystem::path& repository, const std::string& branch);

// The remote is one of the repository's configured remotes.
std::expected<void, RepositoryError> check_configured_remote(
    const std::filesystem::path& repository, const std::string& remote);

// Everything a new worktree's request must satisfy before any Git run
// changes something: the repository path, a free destination, and the names.
struct WorktreeRequest {
  std::filesystem::path destination;
  std::string branch;
  std::optional<std::string> remote;
  std::optional<std::string> new_branch;
};
std::expected<WorktreeRequest, RepositoryError> check_worktree_request(
    const std::filesystem::path& repository, const std::filesystem::path& parent,
    std::string_view directory_name, std::string_view branch,
    const std::optional<std::string>& remote, const std::optional<std::string>& new_branch);

// The arguments of `git worktree add` for the cleaned names, destination and
// start point after "--".
std::vector<std::string> worktree_add_arguments(const std::string& destination,
                                                const std::string& branch,
                                                const std::optional<std::string>& remote,
                                                const std::optional<std::string>& new_branch,
                                                bool local_branch_exists);

// `git worktree remove`, never forced: Git's refusal reaches the user.
std::expected<void, RepositoryError> remove_worktree(const std::filesystem::path& repository,
                                                     const std::filesystem::path& worktree);

// Drops the reference of a worktree whose directory is gone, after checking
// that Git marks it stale and that it is not the repository's own worktree.
std::expected<void, RepositoryError> prune_stale_worktree(const std::filesystem::path& repository,
                                                          const std::filesystem::path& worktree);

}  // namespace quorvanta::repository
