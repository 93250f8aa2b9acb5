/*
 * Previews and runs a `git reset` of the current checkout. plan_reset only reads: it resolves HEAD
 * and the target to ids, then collects the commits, files and local paths the reset touches,
 * stopping at the first step that fails. execute_reset takes the HEAD the caller saw in the plan,
 * builds the plan once more and refuses if either end has moved before it lets Git change
 * anything. Modes arrive as JSON names and leave as Git options through ResetMode.
 */
#include "history_actions/reset.hpp"

#include <fmt/format.h>

#include <array>
#include <unordered_set>
#include <utility>

#include "commit_details/details.hpp"
#include "git_command/git_command.hpp"
#include "support/nul_separated.hpp"
#include "history_actions/file_preview.hpp"
#include "history_actions/plan_prologue.hpp"
#include "repository/inspection.hpp"

namespace quorvanta::history_actions {
namespace {

// The order must match ResetMode::Value, because mode_named casts the index to the enum: "hard"
// sits at index 2 and becomes Hard.
constexpr std::array<std::string_view, 3> kModeNames = {"soft", "mixed", "hard"};
constexpr std::string_view kResetPreviewFailure = "unexpected Git reset preview output";
constexpr std::string_view kResetHeadChanged = "HEAD changed; review the reset action again";
constexpr std::string_view kResetHistoryChanged =
    "repository history changed; review the reset action again";

std::expected<ResetMode, std::string> mode_named(std::string_view name) {
  for (std::size_t index = 0; index < kModeNames.size(); ++index) {
    if (kModeNames[index] == name) return ResetMode(static_cast<ResetMode::Value>(index));
  }
  return std::unexpected(
      fmt::format("unknown variant `{}`, expected one of `soft`, `mixed`, `hard`", name));
}

}  // namespace

std::string_view ResetMode::git_option() const {
  switch (value_) {
    case Soft:
      return "--soft";
    case Mixed:
      return "--mixed";
    case Hard:
      return "--hard";
  }
  // Reached only if value_ holds none of the three enumerators; --mixed is also what Git does when
  // no mode is given.
  return "--mixed";
}

std::expected<ResetMode, std::string> ResetMode::from_json(const Json& value) {
  if (value.is_string()) return mode_named(value.get_ref<const std::string&>());
  // The size test comes before begin(), so there is an entry to look at. {"hard": null} is
  // accepted, {"hard": 1} falls through to the type error, and {"fast": null} gets the
  // unknown-variant error from mode_named.
  if (value.is_object() && value.size() == 1 && value.begin().value().is_null()) {
    return mode_named(value.begin().key());
  }
  return std::unexpected(std::string("invalid type: expected enum ResetMode"));
}

Json to_json(const ResetPlan& plan) {
  Json json = Json::object();
  json["contractVersion"] = kContractVersion;
  json["target"] = plan.target;
  json["head"] = plan.head;
  json["subject"] = plan.subject;
  // ResetCommit is an alias of RebaseCommit, so the entries are written by that record's to_json
  // overload.
  json["commits"] = plan.commits;
  json["files"] = plan.files;
  json["additions"] = plan.additions;
  json["deletions"] = plan.deletions;
  json["dirtyPaths"] = plan.dirty_paths;
  json["keptUntrackedPaths"] = plan.kept_untracked_paths;
  json["targetReachableFromHead"] = plan.target_reachable_from_head;
  json["recoveryCommand"] = plan.recovery_command;
  return json;
}

Result<std::vector<ResetCommit>> reset_commits(const std::filesystem::path& repository,
                                               std::string_view head, std::string_view target) {
  if (head == target) return std::vector<ResetCommit>{};
  // The target begins the range argument below, so a leading dash would make Git read the whole
  // range as an option.
  if (auto checked = refuse_option_like({target}); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  // The range target..head lists what head reaches and target does not, so it is empty when the
  // target is ahead of HEAD. --no-show-signature keeps signature text a user's configuration may
  // add out of the parsed lines, and the final "--" stops the range from being taken for a path.
  auto output = git_command::run_stdout(
      repository,
      {"log", "--no-show-signature", "--format=%H%x1f%s", std::string(target) + ".." + std::string(head), "--"});
  if (!output) return std::unexpected(std::move(output.error()));
  return parse_commit_lines(*output, kResetPreviewFailure);
}

Result<std::vector<std::string>> kept_untracked_paths(const std::filesystem::path& repository,
                                                      std::string_view target) {
  // Ignored files are left out by --exclude-standard. Git prints these paths relative to the
  // directory it runs in, while --full-tree below prints them from the root, so `repository` has
  // to be the top of the working tree for the two lists to match.
  auto untracked = git_command::run_stdout(
      repository, {"ls-files", "--others", "--exclude-standard", "-z", "--"});
  if (!untracked) return std::unexpected(std::move(untracked.error()));
  auto paths = support::nul_separated(*untracked);
  if (paths.empty()) return paths;
  if (auto checked = refuse_option_like({target}); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  // An untracked file where the commit holds a tracked one is overwritten.
  auto tracked = git_command::run_stdout(
      repository, {"ls-tree", "-r", "-z", "--name-only", "--full-tree", std::string(target)});
  if (!tracked) return std::unexpected(std::move(tracked.error()));
  const auto listed = support::nul_separated(*tracked);
  // The set holds views into `listed`, which must therefore outlive it. With a.txt and b.txt
  // untracked and b.txt tracked in the target, only a.txt remains.
  const std::unordered_set<std::string_view> in_target(listed.begin(), listed.end());
  std::erase_if(paths, [&](const std::string& path) { return in_target.contains(path); });
  return paths;
}

Result<ResetPlan> plan_reset(const std::filesystem::path& path, std::string_view target) {
  auto summary = history_action_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  const auto& repository = summary->path;

  ResetPlan plan;
  auto head = read_head(repository);
  if (!head) return std::unexpected(std::move(head.error()));
  plan.head = std::move(*head);
  auto resolved = resolve_commit(repository, target);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  plan.target = std::move(*resolved);

  auto details = commit_details::query_commit_details_in_repository(repository, plan.target,
                                                                    std::nullopt, 0);
  if (!details) return std::unexpected(std::move(details.error()));
  plan.subject = std::move(details->commit.subject);

  // A commit counts as reachable from itself, so no Git call is needed here. For a target on
  // another line of history the flag becomes false, and the plan is still produced.
  if (plan.target == plan.head) {
    plan.target_reachable_from_head = true;
  } else {
    auto reachable = is_ancestor(repository, plan.target, plan.head);
    if (!reachable) return std::unexpected(std::move(reachable.error()));
    plan.target_reachable_from_head = *reachable;
  }

  auto preview = file_preview(repository, plan.target, plan.head);
  if (!preview) return std::unexpected(std::move(preview.error()));
  plan.files = std::move(preview->files);
  plan.additions = preview->additions;
  plan.deletions = preview->deletions;

  auto commits = reset_commits(repository, plan.head, plan.target);
  if (!commits) return std::unexpected(std::move(commits.error()));
  plan.commits = std::move(*commits);

  auto dirty = working_tree_paths(repository);
  if (!dirty) return std::unexpected(std::move(dirty.error()));
  plan.dirty_paths = std::move(*dirty);
  auto kept = kept_untracked_paths(repository, plan.target);
  if (!kept) return std::unexpected(std::move(kept.error()));
  plan.kept_untracked_paths = std::move(*kept);
  // Uses the old HEAD's id, since after the reset the branch name points at the target.
  plan.recovery_command = "git reset --hard " + plan.head;
  return plan;
}

Result<HistoryActionResult> execute_reset(const std::filesystem::path& path,
                                          std::string_view target, std::string_view expected_head,
                                          ResetMode mode) {
  auto summary = history_action_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  const auto& repository = summary->path;

  auto head = head_as_reviewed(repository, expected_head, kResetHeadChanged);
  if (!head) return std::unexpected(std::move(head.error()));
  auto resolved = resolve_commit(repository, target);
  if (!resolved) return std::unexpected(std::move(resolved.error()));

  // Planning again serves as a check: its lists are not used, but a failure in any of its steps
  // stops the reset before the repository changes, and its freshly read head and target show
  // whether something moved since the two reads above.
  auto plan = plan_reset(repository, *resolved);
  if (!plan) return std::unexpected(std::move(plan.error()));
  if (plan->head != *head || plan->target != *resolved) {
    return std::unexpected(refusal(std::string(kResetHistoryChanged)));
  }

  // Git gets the resolved id, not the caller's spelling, so a branch name that moves in the
  // meantime cannot redirect the reset.
  auto output =
      git_command::run_operation(repository, {"reset", std::string(mode.git_option()), *resolved});
  if (!output) return std::unexpected(std::move(output.error()));
  auto reopened = repository::open_repository(repository);
  if (!reopened) return std::unexpected(std::move(reopened.error()));
  return HistoryActionResult{std::move(*reopened), std::move(*resolved), std::move(*output)};
}

}  // namespace quorvanta::history_actions
