#pragma once
// Dropping one commit of the checked-out branch: the plan lists the commit and
// every commit the rebase replays after it; the execute plans again, refuses
// when the branch moved, and drops the commit through the interactive-rebase
// engine.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "history_actions/readers.hpp"
#include "history_actions/records.hpp"
#include "support/json.hpp"

namespace quorvanta::history_actions {

struct DropCommitPlan {
  std::string commit;
  std::string subject;
  std::string head;
  std::string base;                   // the dropped commit's only parent
  std::vector<RebaseCommit> commits;  // the dropped commit first, HEAD last
  std::vector<std::string> dirty_paths;
};

Json to_json(const DropCommitPlan& plan);

Result<DropCommitPlan> plan_drop_commit(const std::filesystem::path& path,
                                        std::string_view commit);
Result<HistoryActionResult> execute_drop_commit(const std::filesystem::path& path,
                                                std::string_view commit,
                                                std::string_view expected_head,
                                                std::string_view expected_base);

}  // namespace quorvanta::history_actions
