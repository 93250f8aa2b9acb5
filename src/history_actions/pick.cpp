/*
 * Plans and runs the cherry-pick or revert of one commit. A plan resolves the commit, reads its
 * details against the chosen parent and records dirty paths and reachability without refusing on
 * them; for a revert the listed changes are turned round. An execution builds a fresh plan, holds
 * it against the head the caller expects, applies the refusals that planning left open, and only
 * then runs Git and reads the repository again. A failed step hands its error straight back, so
 * the operation starts only after all checks have passed.
 */
#include "history_actions/pick.hpp"

#include <fmt/format.h>

#include <utility>

#include "commit_details/details.hpp"
#include "git_command/git_command.hpp"
#include "repository/inspection.hpp"

namespace quorvanta::history_actions {
namespace {

// Refuses a mainline that does not fit the commit's parents.
Result<void> check_mainline(PickAction action, std::size_t parent_count,
                            std::optional<std::uint64_t> mainline) {
  // No mainline passes even for a merge commit, so that it can be planned before a parent is
  // chosen; execute_pick is what refuses it then.
  if (!mainline) return {};
  const auto word = action_word(action);
  if (parent_count < 2) {
    return std::unexpected(
        refusal(fmt::format("{} mainline parent is only valid for merge commits", word)));
  }
  // Parents count from 1: a merge with two parents accepts 1 and 2 and refuses 0 and 3.
  // details_for_mainline relies on this range when it indexes the parent list.
  if (*mainline == 0 || *mainline > parent_count) {
    return std::unexpected(refusal(
        fmt::format("{} mainline parent must be between 1 and {}", word, parent_count)));
  }
  return {};
}

}  // namespace

commit_details::files::ChangedFile reversed_change(commit_details::files::ChangedFile file) {
  if (!file.status.empty()) {
    // Only the first letter is exchanged; the rest of the status is kept. The else matters, since
    // a second independent test would turn the new D back into an A.
    if (file.status[0] == 'A') file.status = "D" + file.status.substr(1);
    else if (file.status[0] == 'D') file.status = "A" + file.status.substr(1);
  }
  // Taking a rename back moves the file from its new name to its old one; a
  // copy's way back deletes the copy, the source stays where it is.
  if (file.old_path && !file.status.empty() && file.status[0] == 'R') {
    std::swap(file.path, *file.old_path);
  } else if (file.old_path && !file.status.empty() && file.status[0] == 'C') {
    file.old_path.reset();
    file.status = "D";
  }
  // Runs for every status, renames and copies included: 5 added and 2 deleted lines become 2 added
  // and 5 deleted.
  std::swap(file.additions, file.deletions);
  std::swap(file.old_mode, file.new_mode);
  return file;
}

std::string_view action_word(PickAction action) {
  return action == PickAction::CherryPick ? "cherry-pick" : "revert";
}

Json to_json(const PickPlan& plan) {
  Json json = Json::object();
  json["contractVersion"] = kContractVersion;
  json["commit"] = plan.commit;
  json["head"] = plan.head;
  json["subject"] = plan.subject;
  json["parents"] = plan.parents;
  // The key is present even when no parent was chosen, with null as its value.
  json["mainline"] = plan.mainline ? Json(*plan.mainline) : Json(nullptr);
  json["files"] = plan.files;
  json["additions"] = plan.additions;
  json["deletions"] = plan.deletions;
  json["dirtyPaths"] = plan.dirty_paths;
  json[plan.action == PickAction::CherryPick ? "alreadyReachable" : "reachableFromHead"] =
      plan.reachable;
  return json;
}

Result<commit_details::CommitDetails> details_for_mainline(
    const std::filesystem::path& repository, std::string_view commit,
    commit_details::CommitDetails first, const std::vector<std::string>& parents,
    std::optional<std::uint64_t> mainline) {
  if (!mainline) return first;
  // The subtraction turns the number counted from 1 into an index, so mainline 2 reads parents[1].
  // The range is not tested here; plan_pick_in runs check_mainline first.
  auto details = commit_details::query_commit_details_in_repository(
      repository, commit, parents[static_cast<std::size_t>(*mainline - 1)], 0);
  if (!details) return std::unexpected(std::move(details.error()));
  return std::move(details->commit);
}

Result<PickPlan> plan_pick_in(PickAction action, const std::filesystem::path& repository,
                              std::string_view commit, std::optional<std::uint64_t> mainline,
                              const std::vector<std::string>* dirty_paths) {
  PickPlan plan;
  plan.action = action;
  // This one read of HEAD serves the whole plan: reachability is tested against it below, and
  // callers compare it to notice that HEAD moved.
  auto head = read_head(repository);
  if (!head) return std::unexpected(std::move(head.error()));
  plan.head = std::move(*head);
  auto resolved = resolve_commit(repository, commit);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  plan.commit = std::move(*resolved);

  auto first = commit_details::query_commit_details_in_repository(repository, plan.commit,
                                                                  std::nullopt, 0);
  if (!first) return std::unexpected(std::move(first.error()));
  // Copied before first->commit is moved away below, because the mainline check and the parent
  // lookup both need the list.
  plan.parents = first->commit.parents;
  if (auto checked = check_mainline(action, plan.parents.size(), mainline); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  plan.mainline = mainline;
  auto details = details_for_mainline(repository, plan.commit, std::move(first->commit),
                                      plan.parents, mainline);
  if (!details) return std::unexpected(std::move(details.error()));
  plan.subject = std::move(details->subject);
  plan.files = std::move(details->files);
  plan.additions = details->additions;
  plan.deletions = details->deletions;
  // A revert's review lists what the revert does: the commit's change taken back.
  if (action == PickAction::Revert) {
    for (auto& file : plan.files) file = reversed_change(std::move(file));
    // The totals were taken from the details separately from the files, so reversing each file
    // does not change them.
    std::swap(plan.additions, plan.deletions);
  }

  // Only a null pointer causes a read; a pointer to an empty list means the tree was already read
  // and had no changes.
  if (dirty_paths != nullptr) {
    plan.dirty_paths = *dirty_paths;
  } else {
    auto dirty = working_tree_paths(repository);
    if (!dirty) return std::unexpected(std::move(dirty.error()));
    plan.dirty_paths = std::move(*dirty);
  }
  auto reachable = is_ancestor(repository, plan.commit, plan.head);
  if (!reachable) return std::unexpected(std::move(reachable.error()));
  plan.reachable = *reachable;
  return plan;
}

Result<PickPlan> plan_pick(PickAction action, const std::filesystem::path& path,
                           std::string_view commit, std::optional<std::uint64_t> mainline) {
  auto summary = history_action_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  return plan_pick_in(action, summary->path, commit, mainline, nullptr);
}

Result<HistoryActionResult> execute_pick(PickAction action, const std::filesystem::path& path,
                                         std::string_view commit, std::string_view expected_head,
                                         std::optional<std::uint64_t> mainline) {
  const auto word = action_word(action);
  auto summary = history_action_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  const auto& repository = summary->path;

  auto head = read_head(repository);
  if (!head) return std::unexpected(std::move(head.error()));
  if (*head != expected_head) {
    return std::unexpected(refusal(fmt::format("HEAD changed; review the {} action again", word)));
  }
  auto resolved = resolve_commit(repository, commit);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  // Planning starts from the resolved id, not the caller's text, so a name that moves in the
  // meantime cannot select another commit.
  auto plan = plan_pick(action, repository, *resolved, mainline);
  if (!plan) return std::unexpected(std::move(plan.error()));

  // Git needs a parent number to replay a merge. Planning lets this case through, so it has to
  // stop here.
  if (!plan->mainline && plan->parents.size() >= 2) {
    return std::unexpected(refusal(fmt::format("{} requires choosing a merge parent", word)));
  }
  // plan_pick reads HEAD again, so a difference from the first read shows that it moved between
  // the two.
  if (plan->head != *head || plan->commit != *resolved || plan->mainline != mainline) {
    return std::unexpected(
        refusal(fmt::format("repository history changed; review the {} action again", word)));
  }
  if (!plan->dirty_paths.empty()) {
    return std::unexpected(refusal(fmt::format("{} requires a clean working tree", word)));
  }
  // The two actions need opposite answers: a cherry-pick brings in a commit HEAD does not contain,
  // a revert takes back one it does.
  if (action == PickAction::CherryPick && plan->reachable) {
    return std::unexpected(refusal("the selected commit is already reachable from HEAD"));
  }
  if (action == PickAction::Revert && !plan->reachable) {
    return std::unexpected(refusal("the selected commit is not reachable from HEAD"));
  }

  // With --no-edit Git takes the prepared message and opens no editor. Reverting a merge against
  // its second parent gives revert --no-edit -m 2 and the full id.
  std::vector<std::string> arguments{std::string(word), "--no-edit"};
  if (mainline) {
    arguments.emplace_back("-m");
    arguments.push_back(std::to_string(*mainline));
  }
  arguments.push_back(*resolved);
  auto output = git_command::run_operation(repository, arguments);
  if (!output) return std::unexpected(std::move(output.error()));
  // The summary opened at the start describes the state before the operation, so the result is
  // built from a new one.
  auto reopened = repository::open_repository(repository);
  if (!reopened) return std::unexpected(std::move(reopened.error()));
  auto new_head = read_head(reopened->path);
  if (!new_head) return std::unexpected(std::move(new_head.error()));
  return HistoryActionResult{std::move(*reopened), std::move(*new_head), std::move(*output)};
}

}  // namespace quorvanta::history_actions
