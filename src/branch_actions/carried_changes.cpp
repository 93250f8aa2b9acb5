#include "branch_actions/carried_changes.hpp"

#include <algorithm>
#include <unordered_set>

#include "git_command/git_command.hpp"
#include "support/nul_separated.hpp"
#include "support/revision_text.hpp"

namespace quorvanta::branch_actions {
namespace {

Result<std::vector<std::string>> listed_paths(const std::filesystem::path& repository,
                                              std::vector<std::string> arguments) {
  auto output = git_command::run_stdout(repository, arguments);
  if (!output) return std::unexpected(std::move(output.error()));
  return support::nul_separated(*output);
}

}  // namespace

Result<std::optional<std::string>> head_before_move(const std::filesystem::path& repository,
                                                    const std::vector<std::string>& targets) {
  for (const auto& target : targets) {
    if (!support::revision_text::is_object_id(target)) {
      return std::unexpected(RepositoryError::refused("unexpected commit id " + target));
    }
  }
  return optional_ref_target(repository, "HEAD");
}

Result<CarriedChanges> carried_changes(const std::filesystem::path& repository,
                                       const std::vector<std::string>& targets) {
  auto head = head_before_move(repository, targets);
  if (!head) return std::unexpected(std::move(head.error()));
  // On an unborn branch every staged file is a change.
  auto tracked = *head ? listed_paths(repository, {"diff", "--name-only", "-z", **head, "--"})
                       : listed_paths(repository, {"diff", "--cached", "--name-only", "-z", "--"});
  if (!tracked) return std::unexpected(std::move(tracked.error()));
  auto untracked =
      listed_paths(repository, {"ls-files", "--others", "--exclude-standard", "-z", "--"});
  if (!untracked) return std::unexpected(std::move(untracked.error()));

  CarriedChanges changes;
  changes.carried = std::move(*tracked);
  changes.carried.insert(changes.carried.end(), untracked->begin(), untracked->end());
  if (changes.carried.empty()) return changes;

  std::unordered_set<std::string> incoming;
  for (const auto& target : targets) {
    if (*head && **head == target) continue;
    auto changed = *head ? listed_paths(repository, {"diff", "--name-only", "-z", **head, target, "--"})
                         : listed_paths(repository, {"ls-tree", "-r", "-z", "--name-only", "--full-tree", target});
    if (!changed) return std::unexpected(std::move(changed.error()));
    incoming.insert(changed->begin(), changed->end());
  }
  std::ranges::copy_if(changes.carried, std::back_inserter(changes.touched),
                       [&](const std::string& path) { return incoming.contains(path); });
  return changes;
}

}  // namespace quorvanta::branch_actions
