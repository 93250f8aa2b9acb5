/*
 * Builds the plan for an interactive rebase and later applies the user's edited version of it.
 * Planning settles a base, confirms that it is an ancestor of HEAD, and lists the commits between
 * them. Executing plans again from the current repository, compares the result with the head and
 * items the caller sends, and only then calls run_interactive_rebase. A dirty working tree is
 * merely reported by the plan but refused by the execution.
 */
#include "history_actions/rebase_todo.hpp"

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "git_command/git_command.hpp"
#include "history_actions/commit_walk.hpp"
#include "history_actions/interactive_rebase.hpp"
#include "support/decimal.hpp"
#include "support/utf8.hpp"

namespace quorvanta::history_actions {
namespace {

constexpr std::string_view kTodoNeedsBranch = "interactive rebase requires a checked out branch";
constexpr std::string_view kNoBranchPoint =
    "no branch point could be found for this interactive rebase";
constexpr std::string_view kNotAncestor = "the selected rebase base is not an ancestor of HEAD";
constexpr std::string_view kNoCommits = "there are no commits to include in the rebase plan";
constexpr std::string_view kNoMerges = "interactive rebase plans do not support merge commits yet";
constexpr std::string_view kTodoHistoryChanged =
    "repository history changed; review the interactive rebase plan again";
constexpr std::string_view kTodoNeedsCleanTree = "interactive rebase requires a clean working tree";
constexpr std::string_view kItemsDiffer =
    "the interactive rebase plan no longer matches the branch range";
constexpr std::string_view kFirstFolds = "the first commit cannot be squashed or fixed up";
constexpr std::string_view kBlankReword = "reworded commits require a commit message";
constexpr std::string_view kSelectedBase = "Selected base";
constexpr std::string_view kTodoUndoLabel = "Apply interactive rebase plan";

// Trimming removes the trailing newline; without that the merge-base comparison and the count
// parsing below would see text that is more than the id or number.
Result<std::string> printed(const std::filesystem::path& repository,
                            const std::vector<std::string>& arguments) {
  auto output = git_command::run_stdout(repository, arguments);
  if (!output) return std::unexpected(std::move(output.error()));
  return std::string(support::utf8::trim(*output));
}

bool folds_into_previous(InteractiveRebaseTodoAction action) {
  return action == InteractiveRebaseTodoAction::Squash ||
         action == InteractiveRebaseTodoAction::Fixup;
}

// The items name every commit of the plan exactly once.
bool names_the_plan(const std::vector<InteractiveRebaseTodoItem>& items,
                    const std::vector<RebaseCommit>& commits) {
  // Order is left out of the comparison, since reordering commits is a legitimate edit. Both sets
  // hold views into the arguments, so they must not outlive this call.
  if (items.size() != commits.size()) return false;
  std::unordered_set<std::string_view> planned;
  for (const auto& commit : commits) planned.insert(commit.id);
  std::unordered_set<std::string_view> named;
  for (const auto& item : items) {
    if (!planned.contains(item.commit)) return false;
    named.insert(item.commit);
  }
  // Repeats shrink the named set. For a plan of A, B, C the items A, A, B have the right length
  // and only known commits, yet give 2 names against 3.
  return named.size() == planned.size();
}

// Checks on the edited list itself, in the order the user meets them.
Result<void> check_items(const std::vector<InteractiveRebaseTodoItem>& items) {
  // Git refuses a squash or fixup with nothing before it to fold into; the
  // drops in front of it leave nothing there either.
  const auto first_kept = std::ranges::find_if(items, [](const InteractiveRebaseTodoItem& item) {
    return item.action != InteractiveRebaseTodoAction::Drop;
  });
  // Drop A then squash B is refused, because B is the first kept item; pick A then squash B
  // passes. A list made only of drops has no kept item and passes this check.
  if (first_kept != items.end() && folds_into_previous(first_kept->action)) {
    return std::unexpected(refusal(std::string(kFirstFolds)));
  }
  for (const auto& item : items) {
    // A missing message counts as blank, and so does one of white space alone. Other actions are
    // not checked for a message.
    if (item.action == InteractiveRebaseTodoAction::Reword &&
        support::utf8::trim(item.message.value_or("")).empty()) {
      return std::unexpected(refusal(std::string(kBlankReword)));
    }
  }
  return {};
}

}  // namespace

Json to_json(const InteractiveRebaseTodoPlan& plan) {
  Json json = Json::object();
  json["contractVersion"] = kContractVersion;
  json["head"] = plan.head;
  json["base"] = plan.base;
  json["baseCandidates"] = plan.base_candidates;
  json["commits"] = plan.commits;
  json["dirtyPaths"] = plan.dirty_paths;
  return json;
}

// The dirty paths are gathered last and do not stop the plan, so a user can look at it before
// cleaning up.
Result<InteractiveRebaseTodoPlan> plan_interactive_rebase_todo(
    const std::filesystem::path& path, const std::optional<std::string>& base) {
  auto summary = history_action_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  const auto* branch = std::get_if<repository::BranchHead>(&summary->head);
  if (branch == nullptr) return std::unexpected(refusal(std::string(kTodoNeedsBranch)));
  const auto& repository = summary->path;

  InteractiveRebaseTodoPlan plan;
  auto head = read_head(repository);
  if (!head) return std::unexpected(std::move(head.error()));
  plan.head = std::move(*head);
  auto candidates = interactive_rebase_base_candidates(repository, branch->name, plan.head);
  if (!candidates) return std::unexpected(std::move(candidates.error()));
  plan.base_candidates = std::move(*candidates);

  if (base) {
    // Resolving first turns a branch name or short id into the commit id that the merge-base and
    // candidate comparisons need.
    auto resolved = resolve_commit(repository, *base);
    if (!resolved) return std::unexpected(std::move(resolved.error()));
    plan.base = std::move(*resolved);
  } else if (!plan.base_candidates.empty()) {
    plan.base = plan.base_candidates.front().commit;
  } else {
    return std::unexpected(refusal(std::string(kNoBranchPoint)));
  }

  auto merge_base = printed(repository, {"merge-base", plan.head, plan.base});
  if (!merge_base) return std::unexpected(std::move(merge_base.error()));
  // A commit is an ancestor of HEAD exactly when it is their merge base. In A-B-C with a side
  // commit D on A, base B gives B and passes, while base D gives A and is refused. HEAD itself
  // passes here and is refused below for its empty range.
  if (*merge_base != plan.base) return std::unexpected(refusal(std::string(kNotAncestor)));

  // A base the user chose may not be among the proposals. It is added with its own commit count,
  // so the candidate list of a finished plan contains the base in use.
  if (std::ranges::find(plan.base_candidates, plan.base, &InteractiveRebaseBaseCandidate::commit) ==
      plan.base_candidates.end()) {
    auto count = printed(repository, {"rev-list", "--count", plan.base + ".." + plan.head});
    if (!count) return std::unexpected(std::move(count.error()));
    const auto parsed = support::decimal::parse_unsigned(*count);
    // Output that is not a number is reported as a Git failure, not as a refusal, since the user's
    // input did not cause it.
    if (!parsed) {
      return std::unexpected(git_failure(fmt::format("invalid rebase commit count: {}",
                                                     support::decimal::describe(parsed.error()))));
    }
    plan.base_candidates.push_back({std::string(kSelectedBase), plan.base, *parsed});
  }

  auto range = range_commits(repository, plan.base, plan.head);
  if (!range) return std::unexpected(std::move(range.error()));
  if (range->empty()) return std::unexpected(refusal(std::string(kNoCommits)));
  // Exactly one parent is required, so a root commit, which has none, is refused along with
  // merges.
  if (std::ranges::any_of(*range, [](const auto& c) { return c.parents.size() != 1; })) {
    return std::unexpected(refusal(std::string(kNoMerges)));
  }
  plan.commits = rebase_commit_list(*range);

  auto dirty = working_tree_paths(repository);
  if (!dirty) return std::unexpected(std::move(dirty.error()));
  plan.dirty_paths = std::move(*dirty);
  return plan;
}

Result<HistoryActionResult> execute_interactive_rebase_todo(
    const std::filesystem::path& path, std::string_view base, std::string_view expected_head,
    const std::vector<InteractiveRebaseTodoItem>& items) {
  auto summary = history_action_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  // The base is passed as a present value, so even an empty text goes to resolve_commit and does
  // not fall back to the best-ranked candidate.
  auto plan = plan_interactive_rebase_todo(summary->path, std::string(base));
  if (!plan) return std::unexpected(std::move(plan.error()));
  // This comes before the item check so that a moved HEAD is reported as changed history and not
  // as a mismatched list.
  if (plan->head != expected_head) return std::unexpected(refusal(std::string(kTodoHistoryChanged)));
  if (!plan->dirty_paths.empty()) return std::unexpected(refusal(std::string(kTodoNeedsCleanTree)));
  if (!names_the_plan(items, plan->commits)) {
    return std::unexpected(refusal(std::string(kItemsDiffer)));
  }
  if (auto checked = check_items(items); !checked) return std::unexpected(checked.error());

  RebaseEditorInstructions editor;
  Json order = Json::array();
  for (const auto& item : items) order.push_back(item.commit);
  editor.order = support::json::to_compact_text(order);
  editor.todo = items;
  // The plan's resolved base and head are used here, not the caller's text, so the rebase works on
  // the same commits that were just checked.
  return run_interactive_rebase(*summary, plan->base, plan->head, editor, std::string(kTodoUndoLabel));
}

}  // namespace quorvanta::history_actions
