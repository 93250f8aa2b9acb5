#pragma once
// Fetching every remote in one Git run, then moving local branches forward
// where their upstream advanced and nothing local stands in the way. A fetch
// records nothing in the undo journal.

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "remote_actions/shared.hpp"

namespace quorvanta::remote_actions {

enum class FetchTagMode { Normal, All, None };
inline constexpr std::array<std::string_view, 3> kFetchTagModeNames = {"normal", "all", "none"};

struct LocalTrackingBranch {
  std::string branch;    // short name, as Git prints %(refname:short)
  std::string upstream;  // full reference name, as Git prints %(upstream)
};

// One tracking branch just before the fetch.
struct TrackingBranchBeforeFetch {
  std::string upstream;
  std::string local_target;
  std::string upstream_target;
};
using FetchSnapshot = std::unordered_map<std::string, TrackingBranchBeforeFetch>;

// The refusal of an automatic fetch while the last one of the same
// repository still runs (automatic_fetch_hold.hpp).
inline constexpr std::string_view kAutomaticFetchStillRuns =
    "The last automatic fetch of this repository is still running.";

// `automatic`: started by the program on its own (also when the calling
// thread works for the program), so every run of it is the program's own
// (run_origin.hpp): non-interactive, limited in time, with the settings of
// automatic_settings.hpp, remote by remote. Otherwise the user's Fetch, one
// `fetch --all` as Git runs it.
Result<RemoteActionResult> fetch_all_remotes(const std::filesystem::path& path, bool automatic,
                                             bool prune, FetchTagMode tags);

// The arguments of the user's fetch, one run for every remote.
std::vector<std::string> fetch_arguments(bool prune, FetchTagMode tags);
// The arguments of the system's own fetch of one remote, which writes no
// FETCH_HEAD where this Git can leave it alone.
Result<std::vector<std::string>> automatic_fetch_arguments(const std::string& remote, bool prune,
                                                           FetchTagMode tags);

Result<FetchSnapshot> tracking_branches_before_fetch(const std::filesystem::path& repository);
Result<std::vector<LocalTrackingBranch>> local_tracking_branches(
    const std::filesystem::path& repository);

// Each branch is moved on what is there at the moment (branch_move.hpp). A
// branch declined or refused by Git is named on a line of its own,
// "fetched; `<branch>` not fast-forwarded: <reason>"; a move Git refused
// ends the step, what moved before it stays moved.
struct FastForwardOutcome {
  std::vector<std::string> moved;      // the branches moved, in the order they were examined
  std::vector<std::string> not_moved;  // a line for each branch left behind, saying why
};
Result<FastForwardOutcome> auto_fast_forward_local_branches(const RepositorySummary& summary,
                                                            bool automatic,
                                                            const FetchSnapshot& snapshot);

}  // namespace quorvanta::remote_actions
