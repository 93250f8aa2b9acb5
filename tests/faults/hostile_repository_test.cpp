// The commands whose outside text is mostly the repository folder itself:
// opening, initialising and remembering repositories, the status, stash,
// reflog, worktree and operation-log queries, the whole-tree actions, undo
// and redo, and the executions that take back a plan their planning command
// answered (each field of the plan poisoned on its own).
// bootstrap_repository_state and configure_git_read_backend take no text.

#include "faults/hostile_table.hpp"

namespace quorvanta::testing::faults {
namespace {

// Queries and plans on the query state whose one argument is the folder.
std::vector<HostileCommand> folder_queries() {
  std::vector<HostileCommand> commands;
  for (const std::string name :
       {"list_reflog", "list_stashes", "list_worktrees", "plan_pull", "plan_push"}) {
    commands.push_back({name, name, {{"path", F}}, on_query_state([](FaultRepository&) {
                          return Json::object();
                        })});
  }
  for (const std::string name : {"query_repository_file_tree", "query_working_tree_status"}) {
    commands.push_back({name, name, {{"path", F}}, on_query_state([](FaultRepository&) -> Json {
                          return {{"generation", 1}};
                        })});
  }
  commands.push_back({"plan_operation_recovery",
                      "plan_operation_recovery",
                      {{"path", F}},
                      scenario_base("execute_operation_recovery_abort")});
  // The console's log is kept by the folder's path as given: a folder that
  // is gone or never held a repository has no entries, which is the answer.
  commands.push_back({"query_git_operation_log",
                      "query_git_operation_log",
                      {{"path", L}},
                      on_query_state([](FaultRepository&) { return Json::object(); })});
  // A running Git command is found by the folder's path as it was started
  // with and its log entry's id; any other pair names no run.
  commands.push_back({"cancel_git_operation",
                      "cancel_git_operation",
                      {{"path", L}, {"id", U}},
                      on_query_state([](FaultRepository&) -> Json { return {{"id", 1}}; })});
  return commands;
}

// A scenario whose warm-up must run in the application that then takes the
// calls: undo and redo act on the journal the process keeps. The base hands
// the warm-up over in the arguments. `more` steps follow it, so that an entry
// is still on the stack after the base call takes one.
using Steps = std::vector<std::pair<std::string, Json>>;
HostileCommand warmed_in_app(const std::string& name, Steps more) {
  auto scenario = scenario_named(name);
  auto base = [prepare = scenario.prepare, warm_up = scenario.warm_up,
               more = std::move(more)](FaultRepository& repo) {
    auto arguments = prepare(repo);
    Json steps = Json::array();
    for (const auto& [step, step_arguments] : warm_up(repo))
      steps.push_back({step, step_arguments});
    for (const auto& [step, step_arguments] : more)
      steps.push_back({step, with_path(repo, step_arguments)});
    arguments["warmUp"] = steps;
    return arguments;
  };
  auto start = [](TestApp& app, Json& arguments) {
    for (const auto& step : arguments["warmUp"]) {
      const auto command = step[0].get<std::string>();
      if (auto answer = app.call(command, step[1]); !answer) {
        throw std::runtime_error("warm-up " + command + ": " + answer.error());
      }
    }
    arguments.erase("warmUp");
  };
  return {name, scenario.command, {{"path", F}}, std::move(base), std::move(start)};
}

std::vector<HostileCommand> folder_actions() {
  const std::vector<std::pair<std::string, std::vector<PoisonedArgument>>> rows = {
      {"open_repository", {{"path", F}}},
      // The folder exists and is made a repository; nothing else may be.
      {"initialize_repository", {{"path", F}}},
      // The recent list and the tabs keep folders that may be gone since:
      // removing one is a lookup, and a tab whose folder is gone is dropped.
      {"remove_recent_repository", {{"path", L}}},
      {"save_repository_session", {{"paths", L}, {"activePath", L}}},
      {"clear_git_operation_log", {{"path", L}}},
      {"fetch_all_remotes", {{"path", F}}},
      {"stage_all_working_tree_changes", {{"path", F}}},
      {"discard_all_working_tree_changes", {{"path", F}}},
      // A commit's title and description and a stash's message are the
      // user's own text, handed to Git as one argument each.
      {"commit_working_tree", {{"path", F}, {"title", L}, {"description", L}}},
      {"commit_working_tree_amend", {{"path", F}}},
      {"create_stash", {{"path", F}, {"message", L}}},
      {"create_staged_stash", {{"path", F}, {"message", L}}},
      {"create_unstaged_stash", {{"path", F}, {"message", L}}},
      {"execute_operation_recovery_abort", {{"path", F}}},
      {"execute_operation_recovery_continue", {{"path", F}}},
      {"cleanup_stale_interactive_rebase_plan_state", {{"path", F}}},
      {"execute_reset_hard", {{"path", F}, {"target", N}, {"expectedHead", N}}},
      {"execute_branch_upstream_reset",
       {{"path", F},
        {"/plan/branch", N},
        {"/plan/upstream", N},
        {"/plan/head", N},
        {"/plan/target", N}}},
      {"execute_stack_push",
       {{"path", F},
        {"/expected/branch", N},
        {"/expected/remote", N},
        {"/expected/pushUrl", URL},
        {"/expected/rootBranch", N},
        {"/expected/rootTarget", N},
        {"/expected/branches/0/branch", N},
        {"/expected/branches/0/head", N},
        {"/expected/branches/0/remoteTarget", N}}},
      {"reconcile_upstream_tags",
       {{"path", F},
        {"/plan/remote", N},
        {"/plan/fetchUrl", URL},
        {"/plan/tags/0/name", T},
        {"/plan/tags/0/localTarget", N},
        {"/plan/tags/0/remoteTarget", N}}},
  };
  std::vector<HostileCommand> commands;
  for (const auto& [name, arguments] : rows) commands.push_back(scenario_command(name, arguments));
  const Json stage_untracked = {{"paths", Json::array({"u.txt"})}};
  commands.push_back(
      warmed_in_app("execute_undo_action", {{"stage_working_tree_paths", stage_untracked}}));
  commands.push_back(warmed_in_app(
      "execute_redo_action",
      {{"stage_working_tree_paths", stage_untracked}, {"execute_undo_action", Json::object()}}));
  return commands;
}

std::vector<HostileCommand> repository_commands() {
  auto commands = folder_queries();
  for (auto& command : folder_actions()) commands.push_back(std::move(command));
  // A cancel finds its clone by the destination the parent and name give.
  auto cancel = scenario_command("clone_repository", {{"parent", F}, {"directoryName", NP}});
  cancel.name = cancel.command = "cancel_clone_repository";
  commands.push_back(std::move(cancel));
  return commands;
}

INSTANTIATE_TEST_SUITE_P(Repository, HostileInput, ::testing::ValuesIn(repository_commands()),
                         hostile_test_name);

}  // namespace
}  // namespace quorvanta::testing::faults
