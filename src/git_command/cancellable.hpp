#pragma once
// Git runs that the user watches in the console and can cancel (fetch, pull,
// push, clone, ...). Such a run opens a pending operation-log entry, registers
// a cancel flag under the repository and that entry's id, runs Git as the
// leader of its own process group, publishes the output collected so far to
// the entry while Git runs, and on cancel or time-out kills the whole group.
// Only automatic runs (started by the program on its own: the caller says so,
// or the calling thread works for the program, run_origin.hpp) have a time
// limit, and only they take the settings of automatic_settings.hpp.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "git_command/cancellable_registry.hpp"
#include "repository/repository_error.hpp"
#include "support/process.hpp"

namespace quorvanta::git_command {

struct CancellableRunLimits {
  std::chrono::milliseconds poll_interval{50};
  std::chrono::milliseconds publish_interval{250};
  // Only tests shorten it.
  std::chrono::milliseconds automatic_time_limit{std::chrono::minutes(5)};
};

// `git -C <repository> <arguments>`; the combined output text or the error.
std::expected<std::string, repository::RepositoryError> run_cancellable_operation(
    const std::filesystem::path& repository, const std::vector<std::string>& arguments,
    bool automatic, const CancellableRunLimits& limits = {});

// The same, with variables set on Git's environment for this run (such as
// GIT_REFLOG_ACTION, which names the run in the reflog entries it writes).
std::expected<std::string, repository::RepositoryError> run_cancellable_operation_with_env(
    const std::filesystem::path& repository, const std::vector<std::string>& arguments,
    bool automatic, const std::vector<std::pair<std::string, std::string>>& environment);

// `git <arguments> <path_argument>` without -C (for a clone, whose directory
// does not exist yet). The log entry and the registry use `repository`.
std::expected<std::string, repository::RepositoryError> run_cancellable_path_arg_operation(
    const std::filesystem::path& repository, const std::vector<std::string>& arguments,
    const std::filesystem::path& path_argument, bool automatic,
    const CancellableRunLimits& limits = {});

// SIGKILL to the process group whose id is the child's pid, then to the child;
// errors are ignored. Call it before the child is reaped.
void terminate_git_process_tree(support::ChildProcess& child);

}  // namespace quorvanta::git_command
