#pragma once
// Cherry-picking several selected commits in one Git run, oldest first in
// Git's topological order. Merge commits are refused here: they are picked one
// at a time, where a parent can be chosen.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "history_actions/pick.hpp"
#include "history_actions/readers.hpp"
#include "history_actions/records.hpp"
#include "support/json.hpp"

namespace quorvanta::history_actions {

inline constexpr std::size_t kMaxPickSelection = 500;

struct CherryPickSelectionPlan {
  std::string head;
  std::vector<CherryPickPlan> commits;  // in the order Git applies them
};

Json to_json(const CherryPickSelectionPlan& plan);

Result<CherryPickSelectionPlan> plan_cherry_pick_selection(const std::filesystem::path& path,
                                                           const std::vector<std::string>& commits);
Result<HistoryActionResult> execute_cherry_pick_selection(const std::filesystem::path& path,
                                                          const std::vector<std::string>& commits,
                                                          std::string_view expected_head);

}  // namespace quorvanta::history_actions
