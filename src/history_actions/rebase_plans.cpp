/*
 * Works out what a plain rebase would do and answers it as a RebasePlan, without running a rebase.
 * Two entry points, for HEAD and for a named branch, settle which commit is the head and share
 * plan_rebase_source, which compares head and target and picks the kind. The selection entry point
 * takes its own path: it first proves that the chosen commits are exactly the newest part of the
 * first-parent history, then fills the same structure. Caller text is turned into commit ids
 * before ids are compared, and the first failing step ends the planning with its error or refusal.
 */
#include "history_actions/rebase_plans.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <variant>

#include "git_command/git_command.hpp"
#include "history_actions/file_preview.hpp"
#include "support/utf8.hpp"

namespace quorvanta::history_actions {
namespace {

constexpr std::string_view kNoTarget = "choose a branch or commit to rebase onto";
constexpr std::string_view kPlanNoBranch = "choose a branch to rebase";
constexpr std::string_view kSelectionBranch = "rebase selected requires a checked-out branch";
// The upper number is written out by hand, so it must change together with kMaxRebaseSelection.
constexpr std::string_view kSelectionCount = "select between 1 and 500 commits to rebase";
constexpr std::string_view kSelectionDuplicate = "the rebase selection contains duplicate commits";
constexpr std::string_view kSelectionRange =
    "select a continuous range on the checked-out branch ending at its tip; omitted commits "
    "cannot be silently removed by rebase";
constexpr std::string_view kSelectionMerged =
    "the selection includes merged history; use interactive rebase to review its full commit "
    "plan";
constexpr std::string_view kSelectionMerge =
    "rebase selected does not flatten merge commits; use interactive rebase";
constexpr std::string_view kSelectionTarget = "choose a target outside the selected commits";

std::string_view kind_name(RebasePlanKind kind) {
  switch (kind) {
    case RebasePlanKind::AlreadyUpToDate:
      return "alreadyUpToDate";
    case RebasePlanKind::FastForward:
      return "fastForward";
    case RebasePlanKind::Rebase:
      return "rebase";
  }
  // Reached only by a value outside the three enumerators; the switch has no default so that
  // compilers can warn when a new kind is not handled.
  return "rebase";
}

Result<std::string> stdout_text(const std::filesystem::path& repository,
                                const std::vector<std::string>& arguments) {
  return git_command::run_stdout(repository, arguments);
}

// Counts runs of characters between blanks by adding one at each step from blank to non-blank, so
// "a1 b2\n" gives 2 and a lone newline gives 0. The selection check uses it to count the parent
// ids Git prints.
std::size_t word_count(std::string_view text) {
  std::size_t words = 0;
  bool in_word = false;
  for (const char c : text) {
    const bool space = c == ' ' || c == '\n' || c == '\t' || c == '\r';
    if (!space && !in_word) ++words;
    in_word = !space;
  }
  return words;
}

// Drops the newline that ends Git's output, so the result can be compared with an id or a name.
// Empty output gives an empty string, which resolve_local_branch reads as no such branch.
std::string first_line(std::string_view text) {
  const auto lines = listing_lines(text);
  return lines.empty() ? std::string() : std::string(lines.front());
}

// The preview and the commits of a move from `from` to `to`.
Result<void> fill_preview(RebasePlan& plan, const std::filesystem::path& repository,
                          std::string_view from, std::string_view to) {
  // A failure here or in the commit listing leaves the plan partly filled; callers must drop it
  // and pass the error on.
  auto preview = file_preview(repository, from, to);
  if (!preview) return std::unexpected(std::move(preview.error()));
  plan.files = std::move(preview->files);
  plan.additions = preview->additions;
  plan.deletions = preview->deletions;
  auto commits = rebase_commits(repository, from, to);
  if (!commits) return std::unexpected(std::move(commits.error()));
  plan.commits = std::move(*commits);
  return {};
}

}  // namespace

Json to_json(const RebasePlan& plan) {
  Json json = Json::object();
  json["contractVersion"] = kContractVersion;
  json["target"] = plan.target;
  json["targetName"] = plan.target_name;
  json["head"] = plan.head;
  json["mergeBase"] = plan.merge_base;
  json["subject"] = plan.subject;
  json["kind"] = kind_name(plan.kind);
  json["commits"] = plan.commits;
  json["files"] = plan.files;
  json["additions"] = plan.additions;
  json["deletions"] = plan.deletions;
  json["dirtyPaths"] = plan.dirty_paths;
  return json;
}

Result<std::string> resolve_local_branch(const std::filesystem::path& repository,
                                         std::string_view branch) {
  const auto not_local = [&] {
    return std::unexpected(refusal(fmt::format("{} is not a local branch", branch)));
  };
  // Only a valid branch name, given as itself, can name refs/heads/<name>.
  auto checked = git_command::output_with_env(
      repository, {"check-ref-format", "--branch", std::string(branch)}, {});
  if (!checked) return std::unexpected(std::move(checked.error()));
  // With --branch Git also expands shorthand: "@{-1}" prints the name of the previously
  // checked-out branch. Comparing the printed name with the input refuses such expressions, which
  // would otherwise pass as valid.
  if (!checked->status.success() || branch.starts_with('-') ||
      first_line(checked->stdout_bytes) != branch) {
    return not_local();
  }
  // The refs/heads/ prefix keeps a tag or remote branch of the same name from matching, and
  // ^{commit} makes Git answer with a commit id. With --quiet a missing ref prints no message, and
  // a failed run is answered as a refusal rather than as a Git error.
  auto tip = stdout_text(repository, {"rev-parse", "--verify", "--quiet",
                                      "refs/heads/" + std::string(branch) + "^{commit}"});
  if (!tip || first_line(*tip).empty()) return not_local();
  return first_line(*tip);
}

// Shared by the HEAD and branch plans. The head is compared with the resolved target as text, so
// callers must pass a full commit id, as resolve_local_branch does, and not a branch name.
Result<RebasePlan> plan_rebase_source(const std::filesystem::path& repository,
                                      std::string_view head, std::string_view target) {
  RebasePlan plan;
  plan.head = std::string(head);
  plan.target_name = std::string(target);
  auto resolved = resolve_commit(repository, target);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  plan.target = std::move(*resolved);
  if (auto checked = refuse_option_like({head}); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  auto merge_base = stdout_text(repository, {"merge-base", plan.head, plan.target});
  if (!merge_base) return std::unexpected(std::move(merge_base.error()));
  plan.merge_base = first_line(*merge_base);
  auto subject = commit_subject(repository, plan.target);
  if (!subject) return std::unexpected(std::move(subject.error()));
  plan.subject = std::move(*subject);

  // Equal ids need no ancestry queries. For the up-to-date kind the commits and files stay empty
  // and both line counts stay 0.
  if (plan.target == plan.head) {
    plan.kind = RebasePlanKind::AlreadyUpToDate;
  } else {
    auto target_contained = is_ancestor(repository, plan.target, plan.head);
    if (!target_contained) return std::unexpected(std::move(target_contained.error()));
    auto head_behind = is_ancestor(repository, plan.head, plan.target);
    if (!head_behind) return std::unexpected(std::move(head_behind.error()));
    // Take a history A-B-C with a side commit D on A. Head C onto target B is up to date, head B
    // onto C is a fast-forward, and head D onto C is a real rebase, because neither contains the
    // other.
    if (*target_contained) {
      plan.kind = RebasePlanKind::AlreadyUpToDate;
    } else if (*head_behind) {
      plan.kind = RebasePlanKind::FastForward;
      // A fast-forward replays nothing, so the preview runs from head to target and shows what the
      // branch gains. In A-B-C with head A and target C, that is B and C.
      if (auto filled = fill_preview(plan, repository, plan.head, plan.target); !filled) {
        return std::unexpected(std::move(filled.error()));
      }
    } else {
      plan.kind = RebasePlanKind::Rebase;
      // Here the preview covers the branch's own side, from the merge base to the head, because
      // those are the commits to be replayed onto the target.
      if (auto filled = fill_preview(plan, repository, plan.merge_base, plan.head); !filled) {
        return std::unexpected(std::move(filled.error()));
      }
    }
  }
  auto dirty = working_tree_paths(repository);
  if (!dirty) return std::unexpected(std::move(dirty.error()));
  plan.dirty_paths = std::move(*dirty);
  return plan;
}

Result<RebasePlan> plan_rebase(const std::filesystem::path& path, std::string_view target) {
  auto summary = history_action_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  const auto trimmed = support::utf8::trim(target);
  if (trimmed.empty()) return std::unexpected(refusal(std::string(kNoTarget)));
  auto head = read_head(summary->path);
  if (!head) return std::unexpected(std::move(head.error()));
  return plan_rebase_source(summary->path, *head, trimmed);
}

Result<RebasePlan> plan_rebase_branch(const std::filesystem::path& path, std::string_view branch,
                                      std::string_view target) {
  auto summary = history_action_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  const auto trimmed_branch = support::utf8::trim(branch);
  if (trimmed_branch.empty()) return std::unexpected(refusal(std::string(kPlanNoBranch)));
  const auto trimmed_target = support::utf8::trim(target);
  if (trimmed_target.empty()) return std::unexpected(refusal(std::string(kNoTarget)));
  // The branch need not be checked out: its tip takes the place of HEAD in the shared plan. The
  // dirty paths still come from the working tree of this repository.
  auto tip = resolve_local_branch(summary->path, trimmed_branch);
  if (!tip) return std::unexpected(std::move(tip.error()));
  return plan_rebase_source(summary->path, *tip, trimmed_target);
}

Result<RebasePlan> plan_rebase_selection(const std::filesystem::path& path,
                                         const std::vector<std::string>& commits,
                                         std::string_view target) {
  auto summary = history_action_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  const auto& repository = summary->path;
  if (!std::holds_alternative<repository::BranchHead>(summary->head)) {
    return std::unexpected(refusal(std::string(kSelectionBranch)));
  }
  // Both ends are inclusive: 1 and 500 commits pass, 0 and 501 are refused before any commit is
  // resolved.
  if (commits.empty() || commits.size() > kMaxRebaseSelection) {
    return std::unexpected(refusal(std::string(kSelectionCount)));
  }
  RebasePlan plan;
  auto head = read_head(repository);
  if (!head) return std::unexpected(std::move(head.error()));
  plan.head = std::move(*head);

  std::vector<std::string> selected;
  std::unordered_set<std::string> selected_set;
  for (const auto& commit : commits) {
    auto resolved = resolve_commit(repository, commit);
    if (!resolved) return std::unexpected(std::move(resolved.error()));
    // Duplicates are found on resolved ids, so a short and a full spelling of one commit count as
    // the same. The set therefore holds exactly as many ids as the vector, which the range check
    // below depends on.
    if (!selected_set.insert(*resolved).second) {
      return std::unexpected(refusal(std::string(kSelectionDuplicate)));
    }
    selected.push_back(std::move(*resolved));
  }
  const auto count = selected.size();

  // HEAD's first-parent history, newest first; only the first count + 1
  // entries matter, so the walk is stopped there.
  auto history = stdout_text(repository, {"rev-list", "--first-parent",
                                          "--max-count=" + std::to_string(count + 1), plan.head,
                                          "--"});
  if (!history) return std::unexpected(std::move(history.error()));
  const auto lines = listing_lines(*history);
  // The newest entries must all be selected, in whatever order the caller gave them. With history
  // C, B, A, selecting B and C passes and leaves A as the base, while selecting A and C fails at
  // B. Selecting all three fails too: only three lines come back where four are needed, so no
  // commit is left to serve as the base.
  if (count >= lines.size() ||
      !std::all_of(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(count),
                   [&](std::string_view line) { return selected_set.contains(std::string(line)); })) {
    return std::unexpected(refusal(std::string(kSelectionRange)));
  }
  plan.merge_base = std::string(lines[count]);

  auto listed = rebase_commits(repository, plan.merge_base, plan.head);
  if (!listed) return std::unexpected(std::move(listed.error()));
  // The first-parent walk skips commits that came in through a merge. Comparing the full range
  // with the selection finds them: two selected commits against three listed ones means that a
  // side branch is included.
  if (listed->size() != count ||
      !std::ranges::all_of(*listed, [&](const RebaseCommit& commit) {
        return selected_set.contains(commit.id);
      })) {
    return std::unexpected(refusal(std::string(kSelectionMerged)));
  }
  plan.commits = std::move(*listed);

  for (const auto& id : selected) {
    auto parents = stdout_text(repository, {"show", "--no-patch", "--no-show-signature", "--format=%P", id, "--"});
    if (!parents) return std::unexpected(std::move(parents.error()));
    // A merge can pass the range check when its second parent was already reachable from the base
    // and so adds no further commit. Counting parents catches that case.
    if (word_count(*parents) > 1) return std::unexpected(refusal(std::string(kSelectionMerge)));
  }

  plan.target_name = std::string(support::utf8::trim(target));
  auto resolved_target = resolve_commit(repository, plan.target_name);
  if (!resolved_target) return std::unexpected(std::move(resolved_target.error()));
  plan.target = std::move(*resolved_target);
  // A target inside the selection would itself be among the commits being moved. The base directly
  // below the selection is not in the set and is accepted.
  if (selected_set.contains(plan.target)) {
    return std::unexpected(refusal(std::string(kSelectionTarget)));
  }
  // fill_preview is not used here because the commits were already listed and checked above; only
  // the file changes over the same range are still needed.
  auto preview = file_preview(repository, plan.merge_base, plan.head);
  if (!preview) return std::unexpected(std::move(preview.error()));
  plan.files = std::move(preview->files);
  plan.additions = preview->additions;
  plan.deletions = preview->deletions;
  auto subject = commit_subject(repository, plan.target);
  if (!subject) return std::unexpected(std::move(subject.error()));
  plan.subject = std::move(*subject);
  auto dirty = working_tree_paths(repository);
  if (!dirty) return std::unexpected(std::move(dirty.error()));
  plan.dirty_paths = std::move(*dirty);
  plan.kind = RebasePlanKind::Rebase;
  return plan;
}

}  // namespace quorvanta::history_actions
