#pragma once
// Turning a path into a RepositorySummary: the path must exist; Git names the
// Git directory, the common Git directory and the worktree root; then the
// branch and tag counts, HEAD, the operation in progress and the remotes. Each
// stage is timed into the diagnostics log, and the whole inspection is retried
// while another Git process holds the index lock. Blocking: it runs Git.

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "repository/records.hpp"
#include "repository/repository_error.hpp"

namespace quorvanta::repository {

// How the "conflict" state is learnt when no Git operation is in progress.
enum class UnmergedCheck {
  // List the unmerged paths of the index.
  ReadIndex,
  // Leave the state "clean" for a caller that reads the unmerged paths
  // anyway (the working-tree status) and sets "conflict" itself.
  LeftToCaller,
};

// The entry point of every repository command, with the index-lock retry.
std::expected<RepositorySummary, RepositoryError> open_repository(
    const std::filesystem::path& path, UnmergedCheck unmerged = UnmergedCheck::ReadIndex);

// The folder every Git run of a read works in (the working tree's root, or a
// bare repository's folder), as the summary names it, without reading the
// repository's state: the kept summary when there is one, else one Git run.
// For reads that need nothing else of the summary; errors as the opening's
// first stages give them.
std::expected<std::filesystem::path, RepositoryError> repository_root(
    const std::filesystem::path& path);

// Where the repository at `path` lives, for an action that reads the state
// it needs itself: the kept place while its files (configuration included)
// are unchanged, else one from a kept summary, else one Git run. Makes the
// opening's checks of the path (it exists, is in a repository, its root has
// a name) and errors as the opening's first stages give them.
std::expected<RepositoryPlace, RepositoryError> open_repository_place(
    const std::filesystem::path& path);

// No path holds a NUL; as a C string it would be cut there and name the
// folder above. Such a path is refused as one that does not exist.
std::expected<void, RepositoryError> refuse_nul_in_path(const std::filesystem::path& path);

// One attempt of the staged inspection.
std::expected<RepositorySummary, RepositoryError> open_repository_once(
    const std::filesystem::path& path, UnmergedCheck unmerged = UnmergedCheck::ReadIndex);

namespace detail {
void log_stage_started(const std::filesystem::path& path, std::string_view stage);
void log_stage_finished(const std::filesystem::path& path, std::string_view stage,
                        std::chrono::steady_clock::duration elapsed, bool success);
}  // namespace detail

// Runs one stage between its "started" and "finished" diagnostics lines and
// returns its result unchanged.
template <typename T>
std::expected<T, RepositoryError> inspect_repository_stage(
    const std::filesystem::path& path, std::string_view stage,
    const std::function<std::expected<T, RepositoryError>()>& operation) {
  detail::log_stage_started(path, stage);
  const auto started = std::chrono::steady_clock::now();
  auto result = operation();
  detail::log_stage_finished(path, stage, std::chrono::steady_clock::now() - started,
                             result.has_value());
  return result;
}

// HEAD by the command line.
std::expected<HeadState, RepositoryError> inspect_head(const std::filesystem::path& path);

// An absolute path text as it is, a relative one under the repository path,
// made canonical by the file system.
std::expected<std::filesystem::path, RepositoryError> canonicalize_git_path(
    const std::filesystem::path& repository, std::string_view path_text);

// `git -C <path> <arguments>`, unlogged: standard output decoded and trimmed,
// or GitFailed with the trimmed standard error.
std::expected<std::string, RepositoryError> git_output(const std::filesystem::path& path,
                                                       const std::vector<std::string>& arguments);

}  // namespace quorvanta::repository
