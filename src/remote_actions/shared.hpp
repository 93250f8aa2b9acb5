#pragma once
// What every pull, push, fetch and remote-configuration action shares: the
// opening of a repository for syncing, the checked-out branch and its
// upstream, counts ahead and behind, dirty paths, the automatic stash taken
// before a fast-forward, branch-name checks, the collected output of several
// Git runs and the answer record.
//
// The helpers keep no state, run `git -C <repository> ...` in the path of the
// summary that sync_repository answered and fail with a RepositoryError; their
// own refusals are Refused, so the user reads the text alone; only Git's own
// failures read "Git failed: ".
// Blocking: they run Git.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "branch_actions/kept_stash.hpp"
#include "repository/records.hpp"
#include "repository/repository_error.hpp"
#include "support/json.hpp"

namespace quorvanta::remote_actions {

using repository::RepositoryError;
using repository::RepositorySummary;
template <typename T>
using Result = std::expected<T, RepositoryError>;

// The answer of most remote commands.
struct RemoteActionResult {
  RepositorySummary repository;  // opened again after the action
  std::string output;            // the collected output of the action's Git runs
  // A pull's automatic stash that could not be restored; written only when set.
  std::optional<branch_actions::KeptStash> kept_stash = std::nullopt;
};
std::expected<Json, std::string> write_json(const RemoteActionResult& result);

// A refusal of the action's own, read as the text alone.
inline RepositoryError refusal(std::string text) {
  return RepositoryError::refused(std::move(text));
}

// Git's own failure (its output, or an answer this code cannot read), read as
// "Git failed: <text>".
inline RepositoryError git_failure(std::string text) {
  return RepositoryError::git_failed(std::move(text));
}

// Opens the repository and refuses a bare one, then one with a Git operation
// in progress.
Result<RepositorySummary> sync_repository(const std::filesystem::path& path);

struct CurrentBranch {
  std::string name;
  std::string head;  // the commit the branch points at
};
// The branch HEAD stands on, which must have a commit. Runs no Git.
Result<CurrentBranch> current_branch(const RepositorySummary& summary);

// The checked-out branch's upstream as "<remote>/<branch>", or none; an
// upstream outside refs/remotes/ is refused.
Result<std::optional<std::string>> configured_upstream_reference(
    const std::filesystem::path& repository);

struct UpstreamParts {
  std::string remote;
  std::string branch;
};
// Splits at the first "/"; either part may be empty.
Result<UpstreamParts> split_upstream(std::string_view upstream);

// The summary's one remote; none or several are refused.
Result<std::string> only_remote(const RepositorySummary& summary);

// A remote name read from the configuration is passed to Git as a word of its
// own, so one that Git would read as an option is refused.
Result<void> refuse_option_like_remote(std::string_view remote);

struct AheadBehind {
  std::uint64_t local_ahead = 0;
  std::uint64_t remote_ahead = 0;
};
// Commits of `head` the target lacks and the other way round; without a
// target 1 and 0, and no Git runs.
Result<AheadBehind> ahead_behind(const std::filesystem::path& repository, std::string_view head,
                                 const std::optional<std::string>& upstream_target);

// Any answer of Git but "yes" is false; only a Git that cannot start fails.
Result<bool> is_ancestor(const std::filesystem::path& repository, std::string_view ancestor,
                         std::string_view descendant);

// `refs/heads/<name>` must be a well-formed reference and the name must not
// read as an option: "invalid branch name `{}`".
Result<void> validate_branch_name(const std::filesystem::path& repository, std::string_view name);

// The same checks as the branch actions make.
Result<std::uint64_t> revision_count(const std::filesystem::path& repository,
                                     std::string_view range);
Result<std::optional<std::string>> optional_ref_target(const std::filesystem::path& repository,
                                                       std::string_view name);
Result<void> validate_remote(const RepositorySummary& summary, std::string_view remote);

// Paths with local changes, untracked files included, in Git's order; the
// new path of a rename or copy.
Result<std::vector<std::string>> working_tree_paths(const std::filesystem::path& repository);
// The paths of `status --porcelain -z` output.
std::vector<std::string> status_paths(std::string_view listing);

// Stashes every local change, untracked files included, with the message
// "Quorvanta auto-stash before fast-forwarding <branch>". Answers the new
// stash's commit id, or none when nothing was stashed (`refs/stash` did not
// become a new id).
Result<std::optional<std::string>> auto_stash_for_pull(const std::filesystem::path& repository,
                                                       std::string_view branch);

// Pops exactly the stash entry holding `stash` (a commit id) with its index
// state; answers Git's output.
Result<std::string> pop_auto_stash(const std::filesystem::path& repository,
                                   std::string_view stash);

// Appends one run's output on a line of its own; an empty addition changes nothing.
void append_operation_output(std::string& collected, std::string_view addition);

// The answer after the action: the repository opened again and the output.
Result<RemoteActionResult> remote_action_result(const std::filesystem::path& repository,
                                                std::string output);

// Branch names checked out in any worktree, from `worktree list --porcelain`.
std::unordered_set<std::string> checked_out_branches(std::string_view listing);

// Records the barrier over which undo cannot step back: the action changed a
// remote, or pulled into the checked-out branch.
Result<void> record_remote_barrier(const std::filesystem::path& repository);

}  // namespace quorvanta::remote_actions
