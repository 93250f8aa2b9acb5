#pragma once
// Cherry-pick and revert of one commit: one implementation over the action,
// which differs only in its word, its reachability rule and the Git verb. A
// merge commit is applied against the parent numbered `mainline` (from 1).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commit_details/details.hpp"
#include "history_actions/readers.hpp"
#include "history_actions/records.hpp"
#include "support/json.hpp"

namespace quorvanta::history_actions {

enum class PickAction { CherryPick, Revert };

// "cherry-pick" or "revert": the action word of the texts and the Git verb.
std::string_view action_word(PickAction action);

// The plan of either action; `action` decides the name of the reachability key
// (`alreadyReachable` for a cherry-pick, `reachableFromHead` for a revert).
struct PickPlan {
  PickAction action = PickAction::CherryPick;
  std::string commit;
  std::string head;
  std::string subject;
  std::vector<std::string> parents;
  std::optional<std::uint64_t> mainline;
  std::vector<commit_details::files::ChangedFile> files;
  std::uint64_t additions = 0;
  std::uint64_t deletions = 0;
  std::vector<std::string> dirty_paths;
  bool reachable = false;  // the commit is HEAD or one of its ancestors
};
using CherryPickPlan = PickPlan;
using RevertPlan = PickPlan;

Json to_json(const PickPlan& plan);

// The change that takes `file`'s change back: added and deleted swap, a rename
// goes back to its old name, a copy is deleted, the line counts and modes swap.
commit_details::files::ChangedFile reversed_change(commit_details::files::ChangedFile file);

Result<PickPlan> plan_pick(PickAction action, const std::filesystem::path& path,
                           std::string_view commit, std::optional<std::uint64_t> mainline);
Result<HistoryActionResult> execute_pick(PickAction action, const std::filesystem::path& path,
                                         std::string_view commit, std::string_view expected_head,
                                         std::optional<std::uint64_t> mainline);

// The plan in a repository already opened by history_action_repository. The
// dirty paths are read here unless the caller read them already (a selection
// reads them once for all its commits).
Result<PickPlan> plan_pick_in(PickAction action, const std::filesystem::path& repository,
                              std::string_view commit, std::optional<std::uint64_t> mainline,
                              const std::vector<std::string>* dirty_paths);

// The details a plan shows: those read first, or, when a mainline was chosen,
// the commit compared with that parent.
Result<commit_details::CommitDetails> details_for_mainline(
    const std::filesystem::path& repository, std::string_view commit,
    commit_details::CommitDetails first, const std::vector<std::string>& parents,
    std::optional<std::uint64_t> mainline);

inline Result<PickPlan> plan_cherry_pick(const std::filesystem::path& path,
                                         std::string_view commit,
                                         std::optional<std::uint64_t> mainline) {
  return plan_pick(PickAction::CherryPick, path, commit, mainline);
}
inline Result<PickPlan> plan_revert(const std::filesystem::path& path, std::string_view commit,
                                    std::optional<std::uint64_t> mainline) {
  return plan_pick(PickAction::Revert, path, commit, mainline);
}
inline Result<HistoryActionResult> execute_cherry_pick(const std::filesystem::path& path,
                                                       std::string_view commit,
                                                       std::string_view expected_head,
                                                       std::optional<std::uint64_t> mainline) {
  return execute_pick(PickAction::CherryPick, path, commit, expected_head, mainline);
}
inline Result<HistoryActionResult> execute_revert(const std::filesystem::path& path,
                                                  std::string_view commit,
                                                  std::string_view expected_head,
                                                  std::optional<std::uint64_t> mainline) {
  return execute_pick(PickAction::Revert, path, commit, expected_head, mainline);
}

}  // namespace quorvanta::history_actions
