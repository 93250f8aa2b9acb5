#pragma once
// The records of a planned merge: the plan the interface shows, the mode the
// user picks for running it, and the answer of a merge that ran. All are plain
// values built fresh on every call.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commit_details/changed_files.hpp"
#include "repository/records.hpp"
#include "support/json.hpp"

namespace quorvanta::merge_actions {

// What a merge of the incoming side into the receiving side would do.
enum class MergePlanKind { AlreadyUpToDate, FastForward, MergeCommit, Conflict };
std::string_view kind_name(MergePlanKind kind);

struct MergeCommitPreview {
  std::string id;
  std::string subject;  // may be empty
  friend bool operator==(const MergeCommitPreview&, const MergeCommitPreview&) = default;
};

// In both plans `target` is the side merged in and `head` the receiving side.
struct MergePlan {
  std::string target;
  std::string target_name;
  std::string head;
  std::string merge_base;
  std::string subject;  // of the target commit
  MergePlanKind kind = MergePlanKind::AlreadyUpToDate;
  std::vector<MergeCommitPreview> commits;  // reachable from target, not from head; oldest first
  std::vector<commit_details::files::ChangedFile> files;  // merge base to target
  std::uint64_t additions = 0;
  std::uint64_t deletions = 0;
  std::vector<std::string> dirty_paths;
  // The tree merge-tree answered while planning a merge into another branch;
  // internal, never written to the answer.
  std::optional<std::string> merged_tree;
};

// How a reviewed merge runs. Declaration order is the order of the names.
enum class MergeMode { Default, IntoWorkingTree, NoFastForward, RebaseAndMerge, SquashMerge };
inline constexpr std::array<std::string_view, 5> kMergeModeNames = {
    "default", "intoWorkingTree", "noFastForward", "rebaseAndMerge", "squashMerge"};

// The command-argument form: a mode's name, or an object whose single key is
// that name and whose value is null.
std::expected<MergeMode, std::string> merge_mode_from_json(const Json& value);

struct MergeResult {
  repository::RepositorySummary repository;  // opened again after the Git work
  std::string commit;  // where HEAD (or the destination branch) points afterwards
  std::string output;
};

Json write_json(const MergePlan& plan);
std::expected<Json, std::string> write_json(const MergeResult& result);

}  // namespace quorvanta::merge_actions
