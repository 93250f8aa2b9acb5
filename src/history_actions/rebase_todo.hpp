#pragma once
// The interactive rebase todo: the plan lists the commits between a base and
// HEAD with the proposed bases; the execute checks the user's edited list
// against the branch and hands it to the interactive-rebase engine.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history_actions/base_candidates.hpp"
#include "history_actions/readers.hpp"
#include "history_actions/records.hpp"
#include "history_actions/todo_items.hpp"
#include "support/json.hpp"

namespace quorvanta::history_actions {

struct InteractiveRebaseTodoPlan {
  std::string head;
  std::string base;
  std::vector<InteractiveRebaseBaseCandidate> base_candidates;
  std::vector<RebaseCommit> commits;  // oldest first
  std::vector<std::string> dirty_paths;
};

Json to_json(const InteractiveRebaseTodoPlan& plan);

// Without a base the best-ranked candidate is taken.
Result<InteractiveRebaseTodoPlan> plan_interactive_rebase_todo(
    const std::filesystem::path& path, const std::optional<std::string>& base);

Result<HistoryActionResult> execute_interactive_rebase_todo(
    const std::filesystem::path& path, std::string_view base, std::string_view expected_head,
    const std::vector<InteractiveRebaseTodoItem>& items);

}  // namespace quorvanta::history_actions
