#pragma once
// Moving one commit of the checked-out branch next to another: the plan gives
// the new order of every replayed commit; the execute plans again, refuses when
// the branch moved, and replays the commits in that order through Git's
// interactive rebase with this program as the sequence editor.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "history_actions/readers.hpp"
#include "history_actions/records.hpp"
#include "support/json.hpp"

namespace quorvanta::history_actions {

// Where the dragged commit lands, in the newest-first order of the history:
// `Before` the target makes it the target's child, `After` its parent.
enum class CommitReorderPlacement { Before, After };

// "before" or "after", or an object whose single key is one of them and whose
// value is null.
std::expected<CommitReorderPlacement, std::string> commit_reorder_placement_from_json(
    const Json& value);

struct CommitReorderPlan {
  std::string source;
  std::string target;
  std::string head;
  std::string base;                   // the only parent of the older of the two
  std::vector<RebaseCommit> commits;  // the new order, oldest first
  std::vector<std::string> dirty_paths;
};

Json to_json(const CommitReorderPlan& plan);

Result<CommitReorderPlan> plan_commit_reorder(const std::filesystem::path& path,
                                              std::string_view source, std::string_view target,
                                              CommitReorderPlacement placement);
Result<HistoryActionResult> execute_commit_reorder(const std::filesystem::path& path,
                                                   std::string_view source,
                                                   std::string_view target,
                                                   CommitReorderPlacement placement,
                                                   std::string_view expected_head,
                                                   std::string_view expected_base);

}  // namespace quorvanta::history_actions
