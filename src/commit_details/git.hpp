#pragma once
// The Git runs shared by commit details, file patches and blame: plain runs
// (not logged, not cancellable), commit resolution, and the check of revision
// names that arrive from the interface.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "git_command/git_command.hpp"
#include "repository/repository_error.hpp"

namespace quorvanta::commit_details::git {

using repository::RepositoryError;

// Refuses a revision name that Git could read as an option (a leading "-") or
// that holds control characters.
std::expected<void, RepositoryError> check_revision_name(std::string_view name);

// `git -C <repository> <arguments>`; a non-zero exit is GitFailed with Git's
// standard error, trimmed.
std::expected<git_command::ProcessOutput, RepositoryError> git_output(
    const std::filesystem::path& repository, const std::vector<std::string>& arguments);

// The trimmed standard output, or none when Git exits non-zero or prints
// nothing; only a failure to start is an error.
std::expected<std::optional<std::string>, RepositoryError> optional_git_output(
    const std::filesystem::path& repository, const std::vector<std::string>& arguments);

// One line of `cat-file --batch-check` output as a full id, or "could not
// resolve commit" for a missing, empty or " missing" line.
std::expected<std::string, RepositoryError> resolved_batch_commit(
    std::optional<std::string_view> line);

// The full ids of both commits, base first.
std::expected<std::pair<std::string, std::string>, RepositoryError> resolve_two_commits(
    const std::filesystem::path& repository, std::string_view base, std::string_view target);

struct ResolvedCommit {
  std::string id;
  std::vector<std::string> parents;
};
std::expected<ResolvedCommit, RepositoryError> resolve_commit_with_parents(
    const std::filesystem::path& repository, std::string_view commit);

// A file path argument names one file of a tree: not empty, not the tree's
// root (only "." and "/" parts), and without NUL, line feed or carriage
// return, which Git would cut or read as a second path.
std::expected<void, RepositoryError> check_file_path(std::string_view path);

// Git's standard error as the text of a GitFailed error.
RepositoryError git_failure(std::string_view stderr_bytes);

}  // namespace quorvanta::commit_details::git
