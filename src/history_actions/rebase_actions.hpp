#pragma once
// The two quick interactive rebases: folding selected commits into the commit
// before them (fixup), and stopping the rebase at one commit so that the user
// can change it (edit). Plan and execute like every history action; the
// rebase itself is the interactive-rebase engine's.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "history_actions/readers.hpp"
#include "history_actions/records.hpp"
#include "support/json.hpp"

namespace quorvanta::history_actions {

enum class InteractiveRebaseAction { Fixup, Edit };

// "fixup" or "edit", or an object whose single key is one of them and whose
// value is null.
std::expected<InteractiveRebaseAction, std::string> interactive_rebase_action_from_json(
    const Json& value);

struct InteractiveRebaseActionPlan {
  InteractiveRebaseAction action = InteractiveRebaseAction::Fixup;
  std::vector<std::string> selected;  // distinct full ids, in ascending text order
  std::string head;
  std::string base;                   // the only parent of the target commit
  std::vector<RebaseCommit> commits;  // the target commit first, HEAD last
  std::vector<std::string> dirty_paths;
};

Json to_json(const InteractiveRebaseActionPlan& plan);

Result<InteractiveRebaseActionPlan> plan_interactive_rebase_action(
    const std::filesystem::path& path, const std::vector<std::string>& commits,
    InteractiveRebaseAction action);
Result<HistoryActionResult> execute_interactive_rebase_action(
    const std::filesystem::path& path, const std::vector<std::string>& commits,
    InteractiveRebaseAction action, std::string_view expected_head,
    std::string_view expected_base);

}  // namespace quorvanta::history_actions
