#include "history_actions/head_reach.hpp"

#include <variant>

#include "git_command/git_command.hpp"
#include "repository/inspection.hpp"

namespace quorvanta::history_actions {
namespace {

std::optional<std::string> head_commit(const repository::HeadState& head) {
  if (const auto* branch = std::get_if<repository::BranchHead>(&head)) return branch->commit;
  if (const auto* detached = std::get_if<repository::DetachedHead>(&head)) return detached->commit;
  return std::nullopt;
}

}  // namespace

Result<bool> head_reaches_commits(const std::filesystem::path& path, const std::vector<std::string>& commits) {
  auto summary = repository::open_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  const auto head = head_commit(summary->head);
  if (summary->is_bare || !head || commits.empty()) return false;
  std::vector<std::string> arguments = {"merge-base", "--independent", *head};
  for (const auto& commit : commits) {
    if (auto checked = refuse_option_like({commit}); !checked) return std::unexpected(std::move(checked.error()));
    arguments.push_back(commit);
  }
  // Of HEAD and the commits, only those no other one reaches are printed:
  // HEAD alone exactly when it reaches them all. One walk for any number.
  auto independent = git_command::run_stdout(summary->path, arguments);
  if (!independent) return std::unexpected(std::move(independent.error()));
  const auto lines = listing_lines(*independent);
  return lines.size() == 1 && lines.front() == *head;
}

}  // namespace quorvanta::history_actions
