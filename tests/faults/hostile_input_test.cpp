// The commands of subsystems whose arguments name revisions, paths,
// references, remotes and stashes. Mutating commands start from their
// crash-test scenario; the queries and plans from the query state.

#include "faults/hostile_table.hpp"

namespace quorvanta::testing::faults {
namespace {

std::vector<HostileCommand> query_commands() {
  const auto patch_options = [](Json arguments) {
    arguments.update({{"whitespace", "show"}, {"contextLines", 3}, {"generation", 1}});
    return arguments;
  };
  return {
      {"query_commit_details", "query_commit_details", {{"commit", N}, {"parent", N}},
       on_query_state([](FaultRepository& repo) -> Json {
         return {{"commit", repo.id("HEAD")}, {"parent", nullptr}, {"generation", 1}};
       })},
      {"query_commit_file_patch", "query_commit_file_patch",
       {{"commit", N}, {"parent", N}, {"filePath", P}, {"oldPath", P}, {"contextLines", U}},
       on_query_state([=](FaultRepository& repo) {
         return patch_options(
             {{"commit", repo.id("HEAD")}, {"parent", nullptr}, {"filePath", "d.txt"}, {"oldPath", nullptr}});
       })},
      {"query_compare_diff_details", "query_compare_diff_details", {{"base", N}, {"target", N}},
       on_query_state([](FaultRepository& repo) -> Json {
         return {{"base", repo.id("HEAD~2")}, {"target", repo.id("HEAD")}, {"generation", 1}};
       })},
      {"query_compare_file_patch", "query_compare_file_patch",
       {{"base", N}, {"target", N}, {"filePath", P}, {"oldPath", P}},
       on_query_state([=](FaultRepository& repo) {
         return patch_options({{"base", repo.id("HEAD~2")},
                               {"target", repo.id("HEAD")},
                               {"filePath", "d.txt"},
                               {"oldPath", nullptr}});
       })},
      {"query_line_blame", "query_line_blame",
       {{"revision", N}, {"filePath", P}, {"startLine", U}, {"endLine", U}},
       on_query_state([](FaultRepository& repo) -> Json {
         return {{"revision", repo.id("HEAD")}, {"filePath", "a.txt"}, {"startLine", 1},
                 {"endLine", 2}, {"generation", 1}};
       })},
      {"query_working_tree_file_patch", "query_working_tree_file_patch",
       {{"filePath", P}, {"contextLines", U}},
       on_query_state([=](FaultRepository&) {
         return patch_options({{"filePath", "a.txt"}, {"staged", false}});
       })},
      {"load_worktree_image_preview", "load_worktree_image_preview", {{"filePath", P}},
       on_query_state([](FaultRepository& repo) -> Json {
         write_file(repo.path() / "dot.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n");
         return {{"filePath", "dot.svg"}};
       })},
      {"query_conflict_resolution", "query_conflict_resolution", {{"filePath", P}},
       [](FaultRepository& repo) { repo.make_conflict(); return with_path(repo, {{"filePath", "c.txt"}}); }},
      {"query_stash_details", "query_stash_details", {{"reference", N}, {"expectedCommit", N}},
       on_query_state([](FaultRepository& repo) -> Json {
         return {{"reference", "stash@{0}"}, {"expectedCommit", repo.id("stash@{0}")}, {"generation", 1}};
       })},
      {"query_stash_file_patch", "query_stash_file_patch",
       {{"reference", N}, {"expectedCommit", N}, {"filePath", P}, {"oldPath", P}},
       on_query_state([=](FaultRepository& repo) {
         return patch_options({{"reference", "stash@{0}"},
                               {"expectedCommit", repo.id("stash@{0}")},
                               {"filePath", "a.txt"},
                               {"oldPath", nullptr}});
       })},
      {"query_tags_on_commit", "query_tags_on_commit", {{"commit", N}},
       on_query_state([](FaultRepository& repo) -> Json { return {{"commit", repo.id("HEAD")}}; })},
      {"query_changed_upstream_tags", "query_changed_upstream_tags", {{"names", T}},
       on_query_state([](FaultRepository&) -> Json { return {{"names", {"v1"}}}; })},
      {"query_branch_upstream", "query_branch_upstream", {{"branch", N}, {"expectedTarget", N}},
       on_query_state([](FaultRepository& repo) -> Json {
         return {{"branch", "main"}, {"expectedTarget", repo.id("main")}};
       })},
      {"resolve_tag_shorthand", "resolve_tag_shorthand", {{"input", L}, {"target", N}},
       on_query_state([](FaultRepository& repo) -> Json {
         return {{"input", "v1"}, {"target", repo.id("HEAD")}};
       })},
      {"query_commit_history", "query_commit_history", {{"query", L}, {"cursor", N}, {"limit", U}},
       on_query_state([](FaultRepository&) -> Json {
         return {{"query", ""}, {"cursor", nullptr}, {"limit", 10}, {"generation", 1},
                 {"pinnedBranches", Json::array()}};
       })},
      {"query_anchored_commit_history", "query_anchored_commit_history",
       {{"query", L}, {"target", N}, {"limit", U}},
       on_query_state([](FaultRepository& repo) -> Json {
         return {{"query", ""}, {"target", repo.id("HEAD~1")}, {"limit", 10}, {"generation", 1},
                 {"pinnedBranches", Json::array()}};
       })},
      {"query_commit_search", "query_commit_search", {{"query", L}, {"searchQuery", L}},
       on_query_state([](FaultRepository&) -> Json {
         return {{"query", ""}, {"searchQuery", "second"}, {"includeBody", false}, {"generation", 1},
                 {"pinnedBranches", Json::array()}};
       })},
      {"query_repository_references", "query_repository_references", {{"query", L}},
       on_query_state([](FaultRepository&) -> Json { return {{"query", "main"}}; })},
      {"plan_branch_checkout", "plan_branch_checkout", {{"branch", N}, {"remote", N}},
       on_query_state([](FaultRepository&) -> Json { return {{"branch", "topic"}, {"remote", nullptr}}; })},
      {"plan_branch_deletion", "plan_branch_deletion", {{"branch", N}},
       on_query_state([](FaultRepository&) -> Json { return {{"branch", "topic"}}; })},
      {"plan_branch_upstream_reset", "plan_branch_upstream_reset", {{"branch", N}, {"upstream", N}},
       on_query_state([](FaultRepository&) -> Json {
         return {{"branch", "topic"}, {"upstream", "origin/main"}};
       })},
      {"plan_merge", "plan_merge", {{"target", N}},
       on_query_state([](FaultRepository&) -> Json { return {{"target", "topic"}}; })},
      {"plan_merge_into_branch", "plan_merge_into_branch", {{"destination", N}, {"source", N}},
       on_query_state([](FaultRepository&) -> Json { return {{"destination", "topic"}, {"source", "main"}}; })},
      {"plan_cherry_pick", "plan_cherry_pick", {{"commit", N}, {"mainline", U}},
       on_query_state([](FaultRepository& repo) -> Json {
         return {{"commit", repo.id("topic")}, {"mainline", nullptr}};
       })},
      {"plan_cherry_pick_selection", "plan_cherry_pick_selection", {{"commits", N}},
       on_query_state([](FaultRepository& repo) -> Json { return {{"commits", {repo.id("topic")}}}; })},
      {"plan_revert", "plan_revert", {{"commit", N}, {"mainline", U}},
       on_query_state([](FaultRepository& repo) -> Json {
         return {{"commit", repo.id("HEAD")}, {"mainline", nullptr}};
       })},
      {"plan_reset", "plan_reset", {{"target", N}},
       on_query_state([](FaultRepository& repo) -> Json { return {{"target", repo.id("HEAD~1")}}; })},
      {"plan_fast_forward", "plan_fast_forward", {{"target", N}},
       on_query_state([](FaultRepository&) -> Json { return {{"target", "topic"}}; })},
      {"plan_rebase", "plan_rebase", {{"target", N}},
       on_query_state([](FaultRepository&) -> Json { return {{"target", "topic"}}; })},
      {"plan_rebase_branch", "plan_rebase_branch", {{"branch", N}, {"target", N}},
       on_query_state([](FaultRepository&) -> Json { return {{"branch", "topic"}, {"target", "main"}}; })},
      {"plan_rebase_selection", "plan_rebase_selection", {{"commits", N}, {"target", N}},
       scenario_base("execute_rebase_selection")},
      {"plan_commit_message_edit", "plan_commit_message_edit", {{"commit", N}},
       on_query_state([](FaultRepository& repo) -> Json { return {{"commit", repo.id("HEAD~1")}}; })},
      {"plan_drop_commit", "plan_drop_commit", {{"commit", N}},
       on_query_state([](FaultRepository& repo) -> Json { return {{"commit", repo.id("HEAD~1")}}; })},
      {"plan_commit_reorder", "plan_commit_reorder", {{"source", N}, {"target", N}},
       on_query_state([](FaultRepository& repo) -> Json {
         return {{"source", repo.id("HEAD")}, {"target", repo.id("HEAD~1")}, {"placement", "before"}};
       })},
      {"plan_interactive_rebase_action", "plan_interactive_rebase_action", {{"commits", N}},
       on_query_state([](FaultRepository& repo) -> Json {
         return {{"commits", {repo.id("HEAD")}}, {"action", "fixup"}};
       })},
      {"plan_interactive_rebase_todo", "plan_interactive_rebase_todo", {{"base", N}},
       on_query_state([](FaultRepository& repo) -> Json { return {{"base", repo.id("HEAD~2")}}; })},
      {"plan_stack_push", "plan_stack_push", {{"branch", N}, {"remote", N}},
       on_query_state([](FaultRepository& repo) -> Json {
         // One more commit on the pushed topic, made in a worktree of its own
         // since the main one has changes.
         const auto side = (repo.root() / "side").string();
         repo.git({"push", "-q", "-u", "origin", "topic"});
         repo.git({"worktree", "add", "-q", side, "topic"});
         repo.git({"-C", side, "commit", "-q", "--allow-empty", "-m", "topic more"});
         repo.git({"worktree", "remove", side});
         return {{"branch", "topic"}, {"remote", "origin"}};
       })},
      {"plan_workflow_branch_push", "plan_workflow_branch_push", {{"branch", N}, {"remote", N}},
       on_query_state([](FaultRepository&) -> Json { return {{"branch", "topic"}, {"remote", "origin"}}; })},
      // Session ids are compared with the ids of the agents' session files and
      // never become a path: one that names no session is answered as such.
      {"query_agent_session_exists", "query_agent_session_exists", {{"sessionId", L}},
       on_query_state([](FaultRepository& repo) -> Json {
         return {{"agent", "claude"}, {"cwd", repo.path_text()}, {"sessionId", "3f2a"}};
       })},
      {"read_agent_session_messages", "read_agent_session_messages", {{"sessionId", L}},
       on_query_state([](FaultRepository&) -> Json {
         return {{"agent", "claude"}, {"sessionId", "3f2a"}, {"knownRevision", nullptr}};
       })},
      // Stopping a session that is not running succeeds. A terminal's id must
      // still keep its rule; the agents' stops only look the id up.
      {"stop_terminal_session", "stop_terminal_session", {{"sessionId", S}},
       on_query_state([](FaultRepository&) -> Json { return {{"sessionId", "terminal-1"}}; })},
      {"stop_claude_session", "stop_claude_session", {{"sessionId", L}},
       on_query_state([](FaultRepository&) -> Json { return {{"sessionId", "agent-1"}}; })},
      {"stop_codex_session", "stop_codex_session", {{"sessionId", L}},
       on_query_state([](FaultRepository&) -> Json { return {{"sessionId", "agent-1"}}; })},
  };
}

// The crash-test scenarios, by name, with the arguments to poison.
std::vector<HostileCommand> mutating_commands() {
  const std::vector<std::pair<std::string, std::vector<PoisonedArgument>>> rows = {
      {"stage_working_tree_paths", {{"paths", P}}},
      {"unstage_working_tree_paths", {{"paths", P}}},
      {"untrack_working_tree_paths", {{"paths", P}}},
      {"discard_working_tree_path", {{"filePath", P}}},
      {"add_working_tree_path_to_gitignore", {{"filePath", P}}},
      {"create_worktree_file", {{"filePath", NP}}},
      {"create_worktree_directory", {{"directoryPath", NP}}},
      {"rename_worktree_entry", {{"oldPath", P}, {"newPath", NP}}},
      {"delete_worktree_entry", {{"entryPath", P}}},
      {"apply_working_tree_hunk", {{"filePath", P}, {"hunkIndex", U}}},
      {"apply_working_tree_line", {{"filePath", P}}},
      {"edit_working_tree_line", {{"filePath", P}}},
      {"split_working_tree_line", {{"filePath", P}}},
      {"merge_working_tree_line_with_next", {{"filePath", P}}},
      {"merge_working_tree_line_with_previous", {{"filePath", P}}},
      {"move_working_tree_line", {{"filePath", P}}},
      {"apply_conflict_resolution", {{"filePath", P}, {"conflictIndex", U}}},
      {"open_merge_tool", {{"filePath", P}}},
      {"create_branch", {{"branch", NN}, {"startPoint", N}}},
      {"reset_existing_branch", {{"branch", N}, {"startPoint", N}}},
      {"rename_branch", {{"branch", N}, {"newBranch", NN}, {"expectedTarget", N}}},
      {"delete_branch", {{"branch", N}, {"expectedTarget", N}}},
      {"delete_branch_and_worktree", {{"branch", N}, {"expectedTarget", N}, {"expectedWorktree", P}}},
      {"change_branch_upstream", {{"branch", N}, {"upstream", N}, {"expectedTarget", N}}},
      {"execute_branch_checkout", {{"branch", N}, {"remote", N}}},
      {"execute_commit_checkout", {{"commit", N}}},
      {"execute_merge", {{"target", N}, {"sourceName", L}, {"expectedHead", N}, {"expectedTarget", N}}},
      {"execute_merge_into_branch",
       {{"destination", N}, {"source", N}, {"expectedHead", N}, {"expectedTarget", N}}},
      {"create_tag", {{"tag", NT}, {"target", N}}},
      {"rename_tag", {{"tag", T}, {"newTag", NT}, {"expectedTarget", N}}},
      {"delete_tag", {{"tag", T}}},
      {"execute_cherry_pick", {{"commit", N}, {"expectedHead", N}, {"mainline", U}}},
      {"execute_cherry_pick_selection", {{"commits", N}, {"expectedHead", N}}},
      {"execute_revert", {{"commit", N}, {"expectedHead", N}}},
      {"execute_reset_mixed", {{"target", N}, {"expectedHead", N}}},
      {"execute_fast_forward", {{"target", N}, {"expectedHead", N}, {"expectedTarget", N}}},
      {"execute_rebase", {{"target", N}, {"expectedHead", N}, {"expectedTarget", N}}},
      {"execute_rebase_branch", {{"branch", N}, {"target", N}, {"expectedHead", N}}},
      {"execute_rebase_selection", {{"commits", N}, {"target", N}, {"expectedBranch", N}}},
      {"edit_commit_message", {{"commit", N}, {"expectedHead", N}}},
      {"execute_drop_commit", {{"commit", N}, {"expectedHead", N}, {"expectedBase", N}}},
      {"execute_commit_reorder", {{"source", N}, {"target", N}, {"expectedHead", N}}},
      {"execute_interactive_rebase_action", {{"commits", N}, {"expectedHead", N}, {"expectedBase", N}}},
      {"execute_interactive_rebase_todo", {{"base", N}, {"expectedHead", N}}},
      {"squash_commits", {{"commits", N}, {"expectedHead", N}}},
      {"begin_commit_reorder_session", {{"branch", N}, {"expectedTip", N}}},
      {"finish_commit_reorder_session", {{"safetyRef", N}, {"expectedStartTip", N}}},
      {"add_remote", {{"name", NN}, {"fetchUrl", URL}, {"pushUrl", URL}}},
      {"update_remote", {{"currentName", N}, {"name", NN}, {"fetchUrl", URL}, {"pushUrl", URL}}},
      {"remove_remote", {{"name", N}}},
      {"execute_pull", {{"expectedHead", N}, {"expectedUpstream", N}, {"expectedUpstreamTarget", N}}},
      {"execute_push", {{"expectedHead", N}, {"expectedUpstream", N}, {"expectedUpstreamTarget", N}}},
      {"push_branch", {{"branch", N}, {"remote", N}}},
      {"force_push_branch_with_lease", {{"branch", N}, {"remote", N}}},
      {"pull_branch", {{"branch", N}, {"remote", N}}},
      {"pull_local_branch", {{"branch", N}, {"expectedUpstream", N}}},
      {"delete_remote_branch", {{"branch", N}, {"remote", N}}},
      {"push_tag", {{"tag", T}, {"remote", N}}},
      {"push_scoped_tags", {{"remote", N}}},
      {"delete_remote_tag", {{"tag", T}, {"remote", N}}},
      {"push_tags_on_commit", {{"remote", N}}},
      {"push_workflow_branch", {{"branch", N}, {"remote", N}, {"expectedHead", N}}},
      {"clone_repository", {{"url", URL}, {"directoryName", NP}}},
      {"create_worktree", {{"directoryName", NP}, {"branch", N}, {"remote", N}, {"newBranch", NN}}},
      {"remove_worktree", {{"worktreePath", P}}},
      {"prune_stale_worktree", {{"worktreePath", P}}},
      {"move_worktree_changes", {{"destination", P}}},
      {"apply_stash", {{"reference", N}, {"expectedCommit", N}}},
      {"pop_stash", {{"reference", N}, {"expectedCommit", N}}},
      {"delete_stash", {{"reference", N}, {"expectedCommit", N}}},
      {"rename_stash", {{"reference", N}, {"expectedCommit", N}}},
  };
  const auto scenarios = all_scenarios();
  std::vector<HostileCommand> commands;
  for (const auto& [name, arguments] : rows) {
    const auto scenario = std::ranges::find(scenarios, name, &FaultScenario::name);
    if (scenario == scenarios.end()) throw std::logic_error("no crash scenario " + name);
    // The warm-up of a scenario runs first, each step in a process of its own.
    auto base = [prepare = scenario->prepare, warm_up = scenario->warm_up](FaultRepository& repo) {
      auto arguments = prepare(repo);
      if (!warm_up) return arguments;
      for (const auto& [step, step_arguments] : warm_up(repo)) {
        if (auto answer = repo.call(step, step_arguments); !answer) {
          throw std::runtime_error("warm-up " + step + ": " + answer.error());
        }
      }
      return arguments;
    };
    commands.push_back({name, scenario->command, arguments, std::move(base)});
  }
  return commands;
}

std::vector<HostileCommand> hostile_commands() {
  auto commands = query_commands();
  for (auto& command : mutating_commands()) commands.push_back(std::move(command));
  return commands;
}

INSTANTIATE_TEST_SUITE_P(Commands, HostileInput, ::testing::ValuesIn(hostile_commands()),
                         hostile_test_name);

}  // namespace
}  // namespace quorvanta::testing::faults
