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
  // Without rename detection a rename lists both its names: the move may
  // change the path it went away from.
  auto tracked = *head ? listed_paths(repository, {"diff", "--no-renames", "--name-only", "-z", **head, "--"})
                       : listed_paths(repository, {"diff", "--cached", "--no-renames", "--name-only", "-z", "--"});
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
    auto changed = *head ? listed_paths(repository, {"diff", "--no-renames", "--name-only", "-z", **head, target, "--"})
                         : listed_paths(repository, {"ls-tree", "-r", "-z", "--name-only", "--full-tree", target});
    if (!changed) return std::unexpected(std::move(changed.error()));
    incoming.insert(changed->begin(), changed->end());
  }
  // The folders that hold a changed path: a carried file where the move
  // needs a folder is touched too, and so is a carried file inside a folder
  // where the move puts (or takes away) a file.
  std::unordered_set<std::string> incoming_folders;
  for (const auto& path : incoming) {
    for (auto slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
      incoming_folders.insert(path.substr(0, slash));
    }
  }
  const auto touched = [&](const std::string& path) {
    if (incoming.contains(path) || incoming_folders.contains(path)) return true;
    for (auto slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
      if (incoming.contains(path.substr(0, slash))) return true;
    }
    return false;
  };
  std::ranges::copy_if(changes.carried, std::back_inserter(changes.touched), touched);
  return changes;
}

}  // namespace quorvanta::branch_actions
