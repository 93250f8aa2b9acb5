/*
 * Plans and runs the cherry-pick of a whole selection as one Git command. Planning reads HEAD and
 * the working tree once, plans the commits in parallel, then goes through the answers in the
 * caller's order and stops at the first one it must refuse. The accepted plans are sorted by a
 * walk of Git's history, which makes the order of the selection irrelevant to the order of
 * application. Execution repeats the planning, checks the head and the clean tree, and passes the
 * sorted ids to Git.
 */
#include "history_actions/pick_selection.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <future>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "git_command/git_command.hpp"
#include "git_command/line_stream.hpp"
#include "git_command/run_origin.hpp"
#include "repository/inspection.hpp"

namespace quorvanta::history_actions {
namespace {

// The 500 in this text is written out, so it has to change together with kMaxPickSelection.
constexpr std::string_view kCountRefusal = "select between 1 and 500 commits to cherry-pick";
// Used twice: when HEAD moves while the commits are being planned, and when an execution finds a
// head other than the expected one.
constexpr std::string_view kSelectionHeadChanged = "HEAD changed; review the cherry-pick selection again";
constexpr std::string_view kDuplicate = "the cherry-pick selection contains duplicate commits";
constexpr std::string_view kMerge =
    "pick merge commits individually to choose their mainline parent";
constexpr std::string_view kUnordered =
    "Git did not return every selected commit; cherry-pick is unavailable";
constexpr std::string_view kPickDirty = "cherry-pick requires a clean working tree";
// Upper bound on planners at work together, since each of them starts Git processes of its own.
constexpr std::size_t kMaxPlanners = 8;

// Puts the accepted plans into the order of Git's topological walk, oldest
// first. The walk lists every ancestor too; it is stopped once each selected
// commit has its place.
Result<std::vector<CherryPickPlan>> topological_order(const std::filesystem::path& repository,
                                                      std::vector<CherryPickPlan> accepted) {
  std::vector<std::string> arguments{"rev-list", "--topo-order", "--reverse"};
  // The keys are views into the commit strings of `accepted`, so that vector must not be changed
  // or moved from until the walk is over.
  std::unordered_map<std::string_view, std::size_t> waiting;
  for (std::size_t index = 0; index < accepted.size(); ++index) {
    arguments.push_back(accepted[index].commit);
    waiting.emplace(accepted[index].commit, index);
  }
  std::vector<std::size_t> order;
  order.reserve(accepted.size());
  // Ends the revisions, so that Git does not take an id for a path.
  arguments.emplace_back("--");
  auto streamed =
      git_command::stream_stdout_lines(repository, arguments, [&](std::string_view line) {
        // Records positions in `accepted`, in walk order. For a selection of C and then its
        // ancestor A, the walk meets A first and the order becomes 1, 0. Erasing the entry leaves
        // in `waiting` just the commits not yet met.
        if (const auto found = waiting.find(line); found != waiting.end()) {
          order.push_back(found->second);
          waiting.erase(found);
        }
        return !waiting.empty();
      });
  if (!streamed) return std::unexpected(std::move(streamed.error()));
  // The walk can also end by itself; a commit still waiting then has no place, and a partial
  // selection must not be applied.
  if (!waiting.empty()) return std::unexpected(refusal(std::string(kUnordered)));
  std::vector<CherryPickPlan> ordered;
  ordered.reserve(order.size());
  for (const auto index : order) ordered.push_back(std::move(accepted[index]));
  return ordered;
}

// Plans every commit of the selection, several at a time: each plan is a few
// Git runs of its own, and a selection may hold hundreds of commits. The
// answers keep the selection's order, so the first failing commit still
// decides.
std::vector<Result<PickPlan>> plan_each(const std::filesystem::path& repository,
                                        const std::vector<std::string>& commits,
                                        const std::vector<std::string>& dirty) {
  // hardware_concurrency may return 0 when the count is unknown, and the lower bound turns that
  // into one worker. With 16 threads and 20 commits the result is 8, with 3 commits it is 3.
  const std::size_t workers = std::clamp<std::size_t>(
      std::min<std::size_t>(std::thread::hardware_concurrency(), commits.size()), 1, kMaxPlanners);
  // Sized in advance so that each worker writes to elements of its own and no lock is needed. The
  // optional stands for a plan not yet made.
  std::vector<std::optional<Result<PickPlan>>> slots(commits.size());
  const auto plan_share = [&](std::size_t worker) {
    // Each worker steps by the number of workers: with 8 of them and 20 commits, worker 3 plans 3,
    // 11 and 19. Together the shares cover each index exactly once.
    for (std::size_t index = worker; index < commits.size(); index += workers) {
      slots[index] =
          plan_pick_in(PickAction::CherryPick, repository, commits[index], std::nullopt, &dirty);
    }
  };
  std::vector<std::future<void>> running;
  for (std::size_t worker = 1; worker < workers; ++worker) {
    running.push_back(std::async(std::launch::async, git_command::carry_origin(plan_share), worker));
  }
  // The calling thread takes share 0 itself, which is why the loop above starts at 1.
  plan_share(0);
  // Waits for all shares before the slots are read. get also rethrows an exception from a worker.
  for (auto& run : running) run.get();
  std::vector<Result<PickPlan>> plans;
  plans.reserve(slots.size());
  for (auto& slot : slots) plans.push_back(std::move(*slot));
  return plans;
}

}  // namespace

Json to_json(const CherryPickSelectionPlan& plan) {
  Json commits = Json::array();
  for (const auto& commit : plan.commits) commits.push_back(to_json(commit));
  Json json = Json::object();
  json["contractVersion"] = kContractVersion;
  json["head"] = plan.head;
  json["commits"] = std::move(commits);
  return json;
}

Result<CherryPickSelectionPlan> plan_cherry_pick_selection(
    const std::filesystem::path& path, const std::vector<std::string>& commits) {
  auto summary = history_action_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  // Refused before any commit is planned, so an oversized selection does not start hundreds of Git
  // runs.
  if (commits.empty() || commits.size() > kMaxPickSelection) {
    return std::unexpected(refusal(std::string(kCountRefusal)));
  }
  const auto& repository = summary->path;
  CherryPickSelectionPlan selection;
  auto head = read_head(repository);
  if (!head) return std::unexpected(std::move(head.error()));
  selection.head = std::move(*head);
  // One working-tree read serves every commit of the selection.
  auto dirty = working_tree_paths(repository);
  if (!dirty) return std::unexpected(std::move(dirty.error()));

  auto plans = plan_each(repository, commits, *dirty);
  std::vector<CherryPickPlan> accepted;
  std::unordered_set<std::string> seen;
  for (auto& plan : plans) {
    if (!plan) return std::unexpected(std::move(plan.error()));
    // Each plan read HEAD for itself. One that differs from the first read was tested for
    // reachability against another tip, so the plans no longer fit together.
    if (plan->head != selection.head) return std::unexpected(refusal(std::string(kSelectionHeadChanged)));
    // Compares resolved ids, so a short and a full id of the same commit count as duplicates.
    if (!seen.insert(plan->commit).second) {
      return std::unexpected(refusal(std::string(kDuplicate)));
    }
    // A root commit passes; only two or more parents are refused.
    if (plan->parents.size() > 1) return std::unexpected(refusal(std::string(kMerge)));
    if (plan->reachable) {
      return std::unexpected(refusal(fmt::format("commit {} is already reachable from HEAD",
                                                 plan->commit.substr(0, 7))));
    }
    accepted.push_back(std::move(*plan));
  }
  auto ordered = topological_order(repository, std::move(accepted));
  if (!ordered) return std::unexpected(std::move(ordered.error()));
  selection.commits = std::move(*ordered);
  return selection;
}

Result<HistoryActionResult> execute_cherry_pick_selection(const std::filesystem::path& path,
                                                          const std::vector<std::string>& commits,
                                                          std::string_view expected_head) {
  auto plan = plan_cherry_pick_selection(path, commits);
  if (!plan) return std::unexpected(std::move(plan.error()));
  // The plan is made anew here, so this compares the current head with the one the caller expects.
  if (plan->head != expected_head) return std::unexpected(refusal(std::string(kSelectionHeadChanged)));
  // Planning reports changed paths without refusing them. The commits all carry the same list from
  // the one read.
  if (std::ranges::any_of(plan->commits,
                          [](const CherryPickPlan& commit) { return !commit.dirty_paths.empty(); })) {
    return std::unexpected(refusal(std::string(kPickDirty)));
  }

  std::vector<std::string> arguments{"cherry-pick", "--no-edit"};
  // The ids go out in the plan's sorted order, so a selected ancestor is applied before its
  // descendants.
  for (const auto& commit : plan->commits) arguments.push_back(commit.commit);
  auto output = git_command::run_operation(path, arguments);
  if (!output) return std::unexpected(std::move(output.error()));
  auto reopened = repository::open_repository(path);
  if (!reopened) return std::unexpected(std::move(reopened.error()));
  auto new_head = read_head(reopened->path);
  if (!new_head) return std::unexpected(std::move(new_head.error()));
  return HistoryActionResult{std::move(*reopened), std::move(*new_head), std::move(*output)};
}

}  // namespace quorvanta::history_actions
