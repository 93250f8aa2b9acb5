/*
 * Supplies the opening steps of plans that rewrite the checked-out branch, and the head check of
 * an execution. The branch test comes first, then the replay is read and turned oldest first, and
 * its first entry gives the base. Refusal texts come from the caller; errors of the underlying
 * reads pass through unchanged.
 */
#include "history_actions/plan_prologue.hpp"

#include <algorithm>
#include <utility>
#include <variant>

namespace quorvanta::history_actions {

Result<RepositorySummary> branch_plan_repository(const std::filesystem::path& path,
                                                 const ReplayRefusals& refusals) {
  auto summary = history_action_repository(path);
  if (!summary) return summary;
  if (!std::holds_alternative<repository::BranchHead>(summary->head)) {
    return std::unexpected(refusal(std::string(refusals.needs_branch)));
  }
  return summary;
}

Result<std::vector<WalkedCommit>> replayed_commits(const std::filesystem::path& repository,
                                                   std::string_view head, std::size_t count) {
  auto replay = first_parent_commits(repository, head, count);
  if (!replay) return replay;
  // The walk starts at the head and yields the newest commit first, while replay_base expects the
  // oldest in front.
  std::ranges::reverse(*replay);
  return replay;
}

Result<std::string> replay_base(const std::vector<WalkedCommit>& replay,
                                const ReplayRefusals& refusals) {
  // front needs a replay with at least one commit. Asking here first gives the oldest commit
  // only_parent's own refusal.
  auto base = only_parent(replay.front());
  if (!base) return base;
  if (std::ranges::any_of(replay, [](const auto& c) { return c.parents.size() != 1; })) {
    return std::unexpected(refusal(std::string(refusals.no_merges)));
  }
  return base;
}

Result<std::string> head_as_reviewed(const std::filesystem::path& repository,
                                     std::string_view expected_head,
                                     std::string_view head_changed) {
  auto head = read_head(repository);
  if (!head) return head;
  if (*head != expected_head) return std::unexpected(refusal(std::string(head_changed)));
  return head;
}

}  // namespace quorvanta::history_actions
