#pragma once
// Checking out a branch as a reviewed action: the plan compares the local
// branch with its counterpart on a remote and names another worktree that
// has it checked out; the execution derives the plan again, refuses a mode
// that no longer fits, stashes local changes, runs the mode's Git commands
// and restores the stash with its index. A detached checkout of a commit
// leaves its stash in the stash list for the user. Blocking: they run Git.

#include "branch_actions/kept_stash.hpp"
#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "branch_actions/checks.hpp"
#include "repository/records.hpp"
#include "support/json.hpp"

namespace quorvanta::branch_actions {

enum class BranchRelationship { LocalOnly, RemoteOnly, UpToDate, FastForward, LocalAhead, Diverged };
std::string_view relationship_name(BranchRelationship relationship);

struct BranchCheckoutPlan {
  // Another worktree that has the branch checked out; never the repository's own.
  std::optional<repository::WorktreeSummary> checked_out_worktree;
  std::string branch;
  std::optional<std::string> remote;
  BranchRelationship relationship = BranchRelationship::LocalOnly;
  std::uint64_t local_ahead = 0;
  std::uint64_t remote_ahead = 0;
  // The local changes the automatic stash carries over, and those of them
  // the switch also changes (their restore may conflict).
  std::vector<std::string> carried_paths;
  std::vector<std::string> touched_paths;
};

enum class BranchCheckoutMode { Checkout, TrackRemote, FastForward, ResetToRemote };
inline constexpr std::array<std::string_view, 4> kBranchCheckoutModeNames = {
    "checkout", "trackRemote", "fastForward", "resetToRemote"};

// The command-argument form: a mode's name, or an object whose single key is
// that name and whose value is null.
std::expected<BranchCheckoutMode, std::string> branch_checkout_mode_from_json(const Json& value);

// Whether the mode may run for a branch in that relationship.
bool mode_fits(BranchCheckoutMode mode, BranchRelationship relationship);

struct BranchCheckoutResult {
  RepositorySummary repository;  // opened again after the action
  bool stashed = false;          // an automatic stash entry was made
  std::string output;            // the Git runs' outputs, one per line
  // Restoring the stash failed (conflicts): the switch stands, the changes
  // wait in this stash.
  std::optional<KeptStash> kept_stash;
};

std::expected<Json, std::string> write_json(const BranchCheckoutPlan& plan);
std::expected<Json, std::string> write_json(const BranchCheckoutResult& result);

// The first worktree other than `repository` itself (compared component by
// component) that is not bare and has `branch` checked out.
Result<std::optional<repository::WorktreeSummary>> worktree_holding_branch(
    const std::filesystem::path& repository, std::string_view branch);

Result<BranchCheckoutPlan> plan_branch_checkout(const std::filesystem::path& path,
                                                std::string_view branch,
                                                const std::optional<std::string>& remote);

Result<BranchCheckoutResult> execute_branch_checkout(const std::filesystem::path& path,
                                                     std::string_view branch,
                                                     const std::optional<std::string>& remote,
                                                     BranchCheckoutMode mode);

Result<BranchCheckoutResult> execute_commit_checkout(const std::filesystem::path& path,
                                                     std::string_view commit);

}  // namespace quorvanta::branch_actions
