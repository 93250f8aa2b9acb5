/*
 * Plans and runs the atomic, leased push of a chain of branches. Planning checks the destination,
 * reads the push URL and the branch tables, then hands a bounded first-parent history to
 * discover_stack, which completes the plan or refuses. Execution builds the plan afresh from the
 * repository, compares it with the caller's, and turns it into Git arguments only when both are
 * equal. Errors travel as unexpected results, so a step runs only after the one before it
 * succeeded.
 */
#include "remote_actions/stack_push.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "git_command/cancellable.hpp"
#include "git_command/git_command.hpp"
#include "remote_actions/output_fields.hpp"
#include "remote_actions/push_destination.hpp"
#include "remote_actions/remote_configuration.hpp"
#include "tool_compatibility/observations.hpp"

namespace quorvanta::remote_actions {
namespace {

constexpr std::string_view kStackPushDetail =
    "Validated stack targets and completed an atomic push with explicit per-branch leases.";

// Whether a candidate's local commit is contained in its published branch.
Result<bool> published_in(const std::filesystem::path& repository, const std::string& local,
                          const std::string& remote_target) {
  // Git answers through the exit status: 0 for an ancestor, 1 for none, other codes for a real
  // error such as a missing object. An error must not pass for "not published", or the walk would
  // go on past the true root.
  auto output = git_command::output_with_env(
      repository, {"merge-base", "--is-ancestor", local, remote_target}, {});
  if (!output) return std::unexpected(std::move(output.error()));
  const auto& status = output->status;
  if (status.code == 0) return true;
  if (status.code == 1) return false;
  return std::unexpected(git_failure(
      "Could not verify the stack's published base. Fetch and review the branches again."));
}

// Walks the first-parent history down to the first published branch.
Result<StackPushPlan> discover_stack(const std::filesystem::path& repository, StackPushPlan plan,
                                     const StackBranchTables& tables, std::string_view history) {
  const std::string selected = plan.branch;
  std::size_t index = 0;
  for (const auto line : output_lines(history)) {
    // The index counts the lines before this one, so with a limit of 50,000 the line at index
    // 49,999 is accepted and the one at 50,000 refused.
    if (index++ >= kStackHistoryLimit || !stack_oid(line)) {
      return std::unexpected(
          refusal("Stack history is invalid or exceeds the discovery limit. Push the branches "
                  "individually."));
    }
    const auto here = tables.local_by_target.find(std::string(line));
    if (here == tables.local_by_target.end()) continue;
    std::vector<StackPushBranch> at_commit;
    for (const auto& name : here->second) {
      // The selected branch is already in plan.branches and may not become its own root. Other
      // branches on the same commit are still examined.
      if (name == selected) continue;
      const auto tracking = tables.remote_tracking.find(name);
      // A branch never fetched from this remote has no commit for a lease to expect, so it is
      // neither pushed nor taken as the root.
      if (tracking == tables.remote_tracking.end()) continue;
      const auto& local = tables.local.at(name);
      auto published = published_in(repository, local, tracking->second);
      if (!published) return std::unexpected(std::move(published.error()));
      // The root ends the walk, and the branches gathered so far at its own commit are dropped
      // with at_commit. If `a` (unpublished) and `b` (published) share a commit, `b` becomes the
      // root and `a` is not pushed.
      if (*published) {
        plan.root_branch = name;
        plan.root_target = local;
        // The walk collects from the top down, so [top, middle, low] is turned into [low, middle,
        // top], the order the plan promises.
        std::ranges::reverse(plan.branches);
        return plan;
      }
      at_commit.push_back({name, local, tracking->second});
    }
    plan.branches.insert(plan.branches.end(), at_commit.begin(), at_commit.end());
    // The selected branch counts towards the limit: 100 entries including it pass, 101 are
    // refused.
    if (plan.branches.size() > kStackBranchLimit) {
      return std::unexpected(refusal(
          "More than 100 branches were found in the stack. Push the branches individually."));
    }
  }
  return std::unexpected(
      refusal("No already-published branch was found at the stack's root. Fetch and review the "
              "base branch before pushing the stack."));
}

}  // namespace

Json write_json(const StackPushPlan& plan) {
  Json branches = Json::array();
  for (const auto& entry : plan.branches) {
    Json branch = Json::object();
    branch["branch"] = entry.branch;
    branch["head"] = entry.head;
    branch["remoteTarget"] = entry.remote_target;
    branches.push_back(std::move(branch));
  }
  Json json = Json::object();
  json["contractVersion"] = plan.contract_version;
  json["branch"] = plan.branch;
  json["remote"] = plan.remote;
  json["pushUrl"] = plan.push_url;
  json["rootBranch"] = plan.root_branch;
  json["rootTarget"] = plan.root_target;
  json["branches"] = std::move(branches);
  return json;
}

Result<StackPushPlan> plan_stack_push(const std::filesystem::path& path, std::string_view branch,
                                      std::string_view remote) {
  auto destination = checked_push_destination(path, branch, remote);
  if (!destination) return std::unexpected(std::move(destination.error()));
  const auto& repository = destination->summary.path;
  auto& name = destination->remote;

  auto urls = git_command::run_stdout(repository, {"remote", "get-url", "--push", "--all", name});
  if (!urls) return std::unexpected(std::move(urls.error()));
  auto push_url = parse_stack_push_url(*urls);
  if (!push_url) return std::unexpected(std::move(push_url.error()));

  auto listing = git_command::run_stdout(
      repository, {"for-each-ref", "--format=%(refname)%09%(objectname)", "refs/heads/",
                   fmt::format("refs/remotes/{}/", name)});
  if (!listing) return std::unexpected(std::move(listing.error()));
  auto tables = parse_stack_branch_tables(*listing, name);
  if (!tables) return std::unexpected(std::move(tables.error()));

  const std::string selected(branch);
  const auto local = tables->local.find(selected);
  if (local == tables->local.end()) {
    return std::unexpected(refusal(fmt::format("Local branch `{}` does not exist.", branch)));
  }
  const auto tracking = tables->remote_tracking.find(selected);
  if (tracking == tables->remote_tracking.end()) {
    return std::unexpected(refusal(
        fmt::format("Fetch {}/{} before pushing it with rebased ancestors.", name, branch)));
  }
  // Refuses on the selected branch alone; whether lower branches differ from their remote
  // counterparts is not looked at.
  if (local->second == tracking->second) {
    return std::unexpected(
        refusal(fmt::format("{} already matches {}/{}.", branch, name, branch)));
  }

  // One commit more than the limit is requested, so that a history without a root within the limit
  // reaches discover_stack's refusal instead of looking as if it simply ended.
  auto history = git_command::run_stdout(
      repository, {"rev-list", "--first-parent",
                   fmt::format("--max-count={}", kStackHistoryLimit + 1), local->second, "--"});
  if (!history) return std::unexpected(std::move(history.error()));

  StackPushPlan plan;
  plan.branch = selected;
  // `name` refers into `destination`, so it is moved out only here, after the listing prefix and
  // the messages above have used it.
  plan.remote = std::move(name);
  plan.push_url = std::move(*push_url);
  // Seeds the list with the selected branch, which discover_stack skips; its reversal then puts
  // this entry last.
  plan.branches.push_back({selected, local->second, tracking->second});
  return discover_stack(repository, std::move(plan), *tables, *history);
}

// Each lease names the commit expected on the remote, which both permits a rewritten history and
// makes Git reject the ref if it has moved; --atomic extends one rejection to all refs. The
// refspecs send commit ids instead of local branch names, so a branch that moves after planning
// does not change what is pushed. Disabling followed tags and submodule recursion keeps user
// configuration from widening the push.
std::vector<std::string> stack_push_arguments(const StackPushPlan& plan) {
  std::vector<std::string> arguments = {"push",           "--progress", "--atomic",
                                        "--no-follow-tags", "--no-mirror", "--recurse-submodules=no"};
  for (const auto& entry : plan.branches) {
    arguments.push_back(
        fmt::format("--force-with-lease=refs/heads/{}:{}", entry.branch, entry.remote_target));
  }
  arguments.emplace_back("--");
  arguments.push_back(plan.remote);
  for (const auto& entry : plan.branches) {
    arguments.push_back(fmt::format("{}:refs/heads/{}", entry.head, entry.branch));
  }
  return arguments;
}

Result<RemoteActionResult> execute_stack_push(const std::filesystem::path& path,
                                              const StackPushPlan& expected) {
  auto summary = sync_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  const auto& repository = summary->path;
  auto current = plan_stack_push(repository, expected.branch, expected.remote);
  if (!current) return std::unexpected(std::move(current.error()));
  // The comparison covers the push URL, the root and the branch order as well as the commits. One
  // new commit on a stacked branch, or a fetch that moved its tracking reference, is enough to
  // refuse.
  if (*current != expected) {
    return std::unexpected(refusal(
        "The stack, remote targets, or push destination changed. Review the stack push again."));
  }
  auto pushed =
      git_command::run_cancellable_operation(repository, stack_push_arguments(*current), false);
  if (!pushed) return std::unexpected(std::move(pushed.error()));
  auto git = git_command::command();
  if (!git) return std::unexpected(std::move(git.error()));
  // Recorded only once the push has returned without error, so the entry rests on an observed
  // success and not on a version check.
  tool_compatibility::record_agent_capability("git", git->program, "git_stacked_force_push",
                                              "supported", kStackPushDetail);
  if (auto recorded = record_remote_barrier(repository); !recorded) {
    return std::unexpected(std::move(recorded.error()));
  }
  return remote_action_result(repository, std::move(*pushed));
}

}  // namespace quorvanta::remote_actions
