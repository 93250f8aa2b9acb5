#pragma once
// Git as operation recovery runs it: never with an interactive editor, so a
// continue that would ask for a message takes the prepared one. While this
// program's own interactive rebase still has reword messages to hand out, its
// message-editor role answers Git instead.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "git_command/git_command.hpp"
#include "repository/repository_error.hpp"

namespace quorvanta::operation_recovery {

using repository::RepositoryError;

// GIT_EDITOR ("true", or the message-editor command of a pending reword) and
// GIT_SEQUENCE_EDITOR ("true"), for every run against `repository`.
git_command::EnvironmentPairs recovery_environment(const std::filesystem::path& repository);

// The runner's text (both streams), unlogged; a non-zero exit is the error.
std::expected<std::string, RepositoryError> run_git(const std::filesystem::path& repository,
                                                    const std::vector<std::string>& arguments);

// A read whose output is data: standard output only, normalised as the
// runner's text, after a zero exit; standard error stays in the failure.
std::expected<std::string, RepositoryError> read_git(const std::filesystem::path& repository,
                                                     const std::vector<std::string>& arguments);

// The unmerged paths as Git names them, in Git's order.
std::expected<std::vector<std::string>, RepositoryError> conflicted_paths(
    const std::filesystem::path& repository);

// A boolean setting; unset or not a boolean reads as false.
std::expected<bool, RepositoryError> git_config_bool(const std::filesystem::path& repository,
                                                     const std::string& key);

}  // namespace quorvanta::operation_recovery
