// The commands of subsystems whose arguments name revisions, paths,
// references, remotes and stashes. Mutating commands start from their
// crash-test scenario; the queries and plans from the query state.

#include "faults/hostile_table.hpp"

namespace quorvanta::testing::faults {
namespace {

// Builds a table of rows, where each one pairs a command name and its arguments to poison with a
// callable that prepares a repository and returns the base arguments of a call. The callables run
// per repository, so ids such as that of HEAD are looked up there and not when the table is built.
// None of the lambdas given to on_query_state sets path. The conflict row does not go through
// on_query_state, since it needs make_conflict first, and it adds the path itself with with_path.
// A new row that skips on_query_state must do the same.
std::vector<HostileCommand> query_commands() {
  // Adds the settings that the file patch rows share, so each row spells out just its own
  // revisions and paths. The argument is taken by value, which lets the lambda change and return
  // it without touching the caller's object.
  const auto patch_options = [](Json arguments) {
    // The update merges key by key and overwrites a key that is already there. For example,
    // {filePath, staged} comes back with five keys, while a contextLines of 8 set by a row would
    // be replaced by 3. A row that needs another value must set it after this call.
    arguments.update({{"whitespace", "show"}, {"contextLines", 3}, {"generation", 1}});
    return arguments;
  };
  return {
      {"query_commit_details", "query_commit_details", {{"path", F}, {"commit", N}, {"parent", N}},
       on_query_state([](FaultRepository& repo) -> Json {
         // The explicit Json return type on this lambda is required, because a braced list has no
         // type that a lambda could deduce. The rows that return patch_options(...) can leave it
         // out. A null parent keeps the key present in the base arguments without naming a
         // revision.
         return {{"commit", repo.id("HEAD")}, {"parent", nullptr}, {"generation", 1}};
       })},
      {"query_commit_file_patch", "query_commit_file_patch",
       {{"path", F}, {"commit", N}, {"parent", N}, {"filePath", P}, {"oldPath", P}, {"contextLines", U}},
       on_query_state([=](FaultRepository& repo) {
         // The [=] capture stores a copy of patch_options in the closure. The closure goes into a
         // row that outlives query_commands, so a capture by reference would refer to a local that
         // no longer exists by the time a test calls it.
         return patch_options(
             {{"commit", repo.id("HEAD")}, {"parent", nullptr}, {"filePath", "d.txt"}, {"oldPath", nullptr}});
       })},
      {"query_compare_diff_details", "query_compare_diff_details",
       {{"path", F}, {"base", N}, {"target", N}},
       on_query_state([](FaultRepository& repo) -> Json {
         // HEAD~2 needs a history of at least three commits along first parents, and several rows
         // below rely on the same depth. With commits A, B and C, where C is HEAD, this compares A
         // with C. Shortening the history of the query state would make the id lookup fail here
         // before the command is reached.
         return {{"base", repo.id("HEAD~2")}, {"target", repo.id("HEAD")}, {"generation", 1}};
       })},
      {"query_compare_file_patch", "query_compare_file_patch",
       {{"path", F}, {"base", N}, {"target", N}, {"filePath", P}, {"oldPath", P}},
       on_query_state([=](FaultRepository& repo) {
         // Uses the same two ends as the comparison above, narrowed to one file. The null oldPath
         // stands for a file with no earlier name, yet the key stays listed as an argument to
         // poison.
         return patch_options({{"base", repo.id("HEAD~2")},
                               {"target", repo.id("HEAD")},
                               {"filePath", "d.txt"},
                               {"oldPath", nullptr}});
       })},
      {"query_line_blame", "query_line_blame",
       {{"path", F}, {"revision", N}, {"filePath", P}, {"startLine", U}, {"endLine", U}},
       on_query_state([](FaultRepository& repo) -> Json {
         // Blame counts lines from 1, so this range starts at the first line of a.txt. The file
         // must exist in the HEAD commit itself, because the revision is a commit id and not the
         // working tree.
         return {{"revision", repo.id("HEAD")}, {"filePath", "a.txt"}, {"startLine", 1},
                 {"endLine", 2}, {"generation", 1}};
       })},
      {"query_working_tree_file_patch", "query_working_tree_file_patch",
       {{"path", F}, {"filePath", P}, {"contextLines", U}},
       on_query_state([=](FaultRepository&) {
         // The repository parameter has no name because this row needs no id from it: a.txt and
         // the staged flag are fixed values. With staged false the request concerns the changes
         // that are not yet in the index.
         return patch_options({{"filePath", "a.txt"}, {"staged", false}});
       })},
      {"load_worktree_image_preview", "load_worktree_image_preview", {{"path", F}, {"filePath", P}},
       on_query_state([](FaultRepository& repo) -> Json {
         // The image has to be on disk before the arguments that name it are returned. It is
         // written below repo.path(), and the argument holds the same name relative to that
         // directory, so the two names must change together.
         write_file(repo.path() / "dot.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n");
         return {{"filePath", "dot.svg"}};
       })},
      {"query_conflict_resolution", "query_conflict_resolution", {{"path", F}, {"filePath", P}},
       [](FaultRepository& repo) { repo.make_conflict(); return with_path(repo, {{"filePath", "c.txt"}}); }},
      {"query_stash_details", "query_stash_details",
       {{"path", F}, {"reference", N}, {"expectedCommit", N}},
       on_query_state([](FaultRepository& repo) -> Json {
         // The expected commit is looked up from the same stash@{0} that the reference names, so
         // the base pair agrees. The name is positional and means the newest entry: the query
         // state must hold at least one stash, and pushing another between the lookup and the call
         // would make the pair disagree.
         return {{"reference", "stash@{0}"}, {"expectedCommit", repo.id("stash@{0}")}, {"generation", 1}};
       })},
      {"query_stash_file_patch", "query_stash_file_patch",
       {{"path", F}, {"reference", N}, {"expectedCommit", N}, {"filePath", P}, {"oldPath", P}},
       on_query_state([=](FaultRepository& repo) {
         // Repeats the agreeing pair of reference and commit from the stash details row, so that
         // poisoning one member leaves the other valid.
         return patch_options({{"reference", "stash@{0}"},
                               {"expectedCommit", repo.id("stash@{0}")},
                               {"filePath", "a.txt"},
                               {"oldPath", nullptr}});
       })},
      {"query_tags_on_commit", "query_tags_on_commit", {{"path", F}, {"commit", N}},
       on_query_state([](FaultRepository& repo) -> Json { return {{"commit", repo.id("HEAD")}}; })},
      {"query_changed_upstream_tags", "query_changed_upstream_tags", {{"path", F}, {"names", T}},
       on_query_state([](FaultRepository&) -> Json { return {{"names", {"v1"}}}; })},
      {"query_branch_upstream", "query_branch_upstream",
       {{"path", F}, {"branch", N}, {"expectedTarget", N}},
       on_query_state([](FaultRepository& repo) -> Json {
         // The branch is passed by name and its target as an id read from that same name during
         // setup. A commit made on main after this lookup would leave the expected target behind
         // the branch.
         return {{"branch", "main"}, {"expectedTarget", repo.id("main")}};
       })},
      {"resolve_tag_shorthand", "resolve_tag_shorthand", {{"path", F}, {"input", L}, {"target", N}},
       on_query_state([](FaultRepository& repo) -> Json {
         return {{"input", "v1"}, {"target", repo.id("HEAD")}};
       })},
      {"query_commit_history", "query_commit_history",
       {{"path", F}, {"query", L}, {"cursor", N}, {"limit", U}},
       on_query_state([](FaultRepository&) -> Json {
         // Json::array() is written out because an empty pair of braces would not produce a JSON
         // array. The null cursor asks for no particular starting point, and the limit of 10 is
         // the valid number that poisoning replaces.
         return {{"query", ""}, {"cursor", nullptr}, {"limit", 10}, {"generation", 1},
                 {"pinnedBranches", Json::array()}};
       })},
      {"query_anchored_commit_history", "query_anchored_commit_history",
       {{"path", F}, {"query", L}, {"target", N}, {"limit", U}},
       on_query_state([](FaultRepository& repo) -> Json {
         // The target is the parent of HEAD, so the anchor is a commit below the tip and differs
         // from the place where a plain history walk from HEAD begins.
         return {{"query", ""}, {"target", repo.id("HEAD~1")}, {"limit", 10}, {"generation", 1},
                 {"pinnedBranches", Json::array()}};
       })},
      {"query_commit_search", "query_commit_search", {{"path", F}, {"query", L}, {"searchQuery", L}},
       on_query_state([](FaultRepository&) -> Json {
         // The row has two separate text arguments, query and searchQuery, and each is poisoned in
         // its own right. The includeBody flag is part of the base arguments but is not listed for
         // poisoning.
         return {{"query", ""}, {"searchQuery", "second"}, {"includeBody", false}, {"generation", 1},
                 {"pinnedBranches", Json::array()}};
       })},
      {"query_repository_references", "query_repository_references", {{"path", F}, {"query", L}},
       on_query_state([](FaultRepository&) -> Json { return {{"query", "main"}}; })},
      {"plan_branch_checkout", "plan_branch_checkout", {{"path", F}, {"branch", N}, {"remote", N}},
       on_query_state([](FaultRepository&) -> Json { return {{"branch", "topic"}, {"remote", nullptr}}; })},
      {"plan_branch_deletion", "plan_branch_deletion", {{"path", F}, {"branch", N}},
       on_query_state([](FaultRepository&) -> Json { return {{"branch", "topic"}}; })},
      {"plan_branch_upstream_reset", "plan_branch_upstream_reset",
       {{"path", F}, {"branch", N}, {"upstream", N}},
       on_query_state([](FaultRepository&) -> Json {
         // The upstream is given in its remote-tracking form, remote name first, while the branch
         // is a plain local name. The two arguments are therefore not interchangeable, and the
         // query state must have a remote called origin.
         return {{"branch", "topic"}, {"upstream", "origin/main"}};
       })},
      {"plan_merge", "plan_merge", {{"path", F}, {"target", N}},
       on_query_state([](FaultRepository&) -> Json { return {{"target", "topic"}}; })},
      {"plan_merge_into_branch", "plan_merge_into_branch",
       {{"path", F}, {"destination", N}, {"source", N}},
       on_query_state([](FaultRepository&) -> Json { return {{"destination", "topic"}, {"source", "main"}}; })},
      {"plan_cherry_pick", "plan_cherry_pick", {{"path", F}, {"commit", N}, {"mainline", U}},
       on_query_state([](FaultRepository& repo) -> Json {
         // The commit comes from topic, a branch other than the one checked out, so there is
         // something to pick. In Git a mainline number selects a parent of a merge commit, hence
         // null for an ordinary commit. It is still poisoned, as a number is accepted in that
         // place.
         return {{"commit", repo.id("topic")}, {"mainline", nullptr}};
       })},
      {"plan_cherry_pick_selection", "plan_cherry_pick_selection", {{"path", F}, {"commits", N}},
       on_query_state([](FaultRepository& repo) -> Json { return {{"commits", {repo.id("topic")}}}; })},
      {"plan_revert", "plan_revert", {{"path", F}, {"commit", N}, {"mainline", U}},
       on_query_state([](FaultRepository& repo) -> Json {
         return {{"commit", repo.id("HEAD")}, {"mainline", nullptr}};
       })},
      {"plan_reset", "plan_reset", {{"path", F}, {"target", N}},
       on_query_state([](FaultRepository& repo) -> Json { return {{"target", repo.id("HEAD~1")}}; })},
      {"plan_fast_forward", "plan_fast_forward", {{"path", F}, {"target", N}},
       on_query_state([](FaultRepository&) -> Json { return {{"target", "topic"}}; })},
      {"plan_rebase", "plan_rebase", {{"path", F}, {"target", N}},
       on_query_state([](FaultRepository&) -> Json { return {{"target", "topic"}}; })},
      {"plan_rebase_branch", "plan_rebase_branch", {{"path", F}, {"branch", N}, {"target", N}},
       on_query_state([](FaultRepository&) -> Json { return {{"branch", "topic"}, {"target", "main"}}; })},
      {"plan_rebase_selection", "plan_rebase_selection", {{"path", F}, {"commits", N}, {"target", N}},
       scenario_base("execute_rebase_selection")},
      {"plan_commit_message_edit", "plan_commit_message_edit", {{"path", F}, {"commit", N}},
       on_query_state([](FaultRepository& repo) -> Json { return {{"commit", repo.id("HEAD~1")}}; })},
      {"query_head_reaches_commits", "query_head_reaches_commits", {{"path", F}, {"commits", N}},
       on_query_state([](FaultRepository& repo) -> Json { return {{"commits", {repo.id("HEAD~1")}}}; })},
      {"plan_drop_commit", "plan_drop_commit", {{"path", F}, {"commit", N}},
       on_query_state([](FaultRepository& repo) -> Json { return {{"commit", repo.id("HEAD~1")}}; })},
      {"plan_commit_reorder", "plan_commit_reorder", {{"path", F}, {"source", N}, {"target", N}},
       on_query_state([](FaultRepository& repo) -> Json {
         // Source and target are neighbours: in a history A, B, C the source is C and the target
         // is B. Both ids are distinct and lie on the current branch, and the placement says on
         // which side of the target the source goes.
         return {{"source", repo.id("HEAD")}, {"target", repo.id("HEAD~1")}, {"placement", "before"}};
       })},
      {"plan_interactive_rebase_action", "plan_interactive_rebase_action",
       {{"path", F}, {"commits", N}},
       on_query_state([](FaultRepository& repo) -> Json {
         // The inner braces around a single id make a JSON array with one element, which is the
         // shape the commits argument has in the other rows too. A fixup folds a commit into the
         // one before it, so HEAD must have a parent.
         return {{"commits", {repo.id("HEAD")}}, {"action", "fixup"}};
       })},
      {"plan_interactive_rebase_todo", "plan_interactive_rebase_todo", {{"path", F}, {"base", N}},
       on_query_state([](FaultRepository& repo) -> Json { return {{"base", repo.id("HEAD~2")}}; })},
      {"plan_stack_push", "plan_stack_push", {{"path", F}, {"branch", N}, {"remote", N}},
       on_query_state([](FaultRepository& repo) -> Json {
         // One more commit on the pushed topic, made in a worktree of its own
         // since the main one has changes.
         const auto side = (repo.root() / "side").string();
         // The push has to come before the new commit. It records the present tip as origin/topic
         // and sets it as upstream, so the commit made below leaves topic one ahead. Pushing
         // afterwards would leave nothing for the plan to push.
         repo.git({"push", "-q", "-u", "origin", "topic"});
         // Git refuses to check out a branch that another worktree already holds, so this step
         // depends on topic not being the current branch of the main worktree. The directory lies
         // under repo.root() and must not hold files yet.
         repo.git({"worktree", "add", "-q", side, "topic"});
         // The -C option makes the commit land on topic and not on the branch of the main
         // worktree. Without --allow-empty Git would refuse to commit, because no file was changed
         // in the new worktree.
         repo.git({"-C", side, "commit", "-q", "--allow-empty", "-m", "topic more"});
         // Removal needs no force because the empty commit leaves the worktree without changes.
         // The commit survives, since the topic branch still points to it, and the branch is no
         // longer held by a second worktree when the plan runs.
         repo.git({"worktree", "remove", side});
         return {{"branch", "topic"}, {"remote", "origin"}};
       })},
      {"plan_workflow_branch_push", "plan_workflow_branch_push",
       {{"path", F}, {"branch", N}, {"remote", N}},
       on_query_state([](FaultRepository&) -> Json { return {{"branch", "topic"}, {"remote", "origin"}}; })},
      // Session ids are compared with the ids of the agents' session files and
      // never become a path: one that names no session is answered as such.
      {"query_agent_session_exists", "query_agent_session_exists", {{"sessionId", L}},
       on_query_state([](FaultRepository& repo) -> Json {
         // The repository is passed as cwd here and is not among the arguments to poison, so the
         // session id is the one value that varies.
         return {{"agent", "claude"}, {"cwd", repo.path_text()}, {"sessionId", "3f2a"}};
       })},
      {"read_agent_session_messages", "read_agent_session_messages", {{"sessionId", L}},
       on_query_state([](FaultRepository&) -> Json {
         // A null knownRevision means that the caller claims no earlier revision of the messages.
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
  // Each name is the key by which scenario_command finds its scenario, so it must match that
  // scenario exactly. Argument names are top-level keys, except those starting with a slash, which
  // are written as JSON pointers: /expected/tags/0/name reaches the name in the first element of
  // the tags array inside expected, so that array must not be empty. The plan_rebase_selection row
  // above borrows the execute_rebase_selection scenario, so renaming it affects both tables.
  const std::vector<std::pair<std::string, std::vector<PoisonedArgument>>> rows = {
      {"stage_working_tree_paths", {{"path", F}, {"paths", P}}},
      {"unstage_working_tree_paths", {{"path", F}, {"paths", P}}},
      {"untrack_working_tree_paths", {{"path", F}, {"paths", P}}},
      {"discard_working_tree_path", {{"path", F}, {"filePath", P}}},
      {"add_working_tree_path_to_gitignore", {{"path", F}, {"filePath", P}}},
      {"create_worktree_file", {{"path", F}, {"filePath", NP}}},
      {"create_worktree_directory", {{"path", F}, {"directoryPath", NP}}},
      {"rename_worktree_entry", {{"path", F}, {"oldPath", P}, {"newPath", NP}}},
      {"delete_worktree_entry", {{"path", F}, {"entryPath", P}}},
      {"apply_working_tree_hunk", {{"path", F}, {"filePath", P}, {"hunkIndex", U}}},
      {"apply_working_tree_line", {{"path", F}, {"filePath", P}}},
      {"edit_working_tree_line", {{"path", F}, {"filePath", P}}},
      {"split_working_tree_line", {{"path", F}, {"filePath", P}}},
      {"merge_working_tree_line_with_next", {{"path", F}, {"filePath", P}}},
      {"merge_working_tree_line_with_previous", {{"path", F}, {"filePath", P}}},
      {"move_working_tree_line", {{"path", F}, {"filePath", P}}},
      {"apply_conflict_resolution", {{"path", F}, {"filePath", P}, {"conflictIndex", U}}},
      {"open_merge_tool", {{"path", F}, {"filePath", P}}},
      {"create_branch", {{"path", F}, {"branch", NN}, {"startPoint", N}}},
      {"reset_existing_branch", {{"path", F}, {"branch", N}, {"startPoint", N}}},
      {"rename_branch", {{"path", F}, {"branch", N}, {"newBranch", NN}, {"expectedTarget", N}}},
      {"delete_branch", {{"path", F}, {"branch", N}, {"expectedTarget", N}}},
      {"delete_branch_and_worktree",
       {{"path", F}, {"branch", N}, {"expectedTarget", N}, {"expectedWorktree", P}}},
      {"change_branch_upstream", {{"path", F}, {"branch", N}, {"upstream", N}, {"expectedTarget", N}}},
      {"execute_branch_checkout", {{"path", F}, {"branch", N}, {"remote", N}}},
      {"execute_commit_checkout", {{"path", F}, {"commit", N}}},
      {"execute_merge",
       {{"path", F}, {"target", N}, {"sourceName", L}, {"expectedHead", N}, {"expectedTarget", N}}},
      {"execute_merge_into_branch",
       {{"path", F}, {"destination", N}, {"source", N}, {"expectedHead", N}, {"expectedTarget", N}}},
      {"create_tag", {{"path", F}, {"tag", NT}, {"target", N}}},
      {"rename_tag", {{"path", F}, {"tag", T}, {"newTag", NT}, {"expectedTarget", N}}},
      {"delete_tag", {{"path", F}, {"tag", T}}},
      {"execute_cherry_pick", {{"path", F}, {"commit", N}, {"expectedHead", N}, {"mainline", U}}},
      {"execute_cherry_pick_selection", {{"path", F}, {"commits", N}, {"expectedHead", N}}},
      {"execute_revert", {{"path", F}, {"commit", N}, {"expectedHead", N}}},
      {"execute_reset_mixed", {{"path", F}, {"target", N}, {"expectedHead", N}}},
      {"execute_fast_forward",
       {{"path", F}, {"target", N}, {"expectedHead", N}, {"expectedTarget", N}}},
      {"execute_rebase", {{"path", F}, {"target", N}, {"expectedHead", N}, {"expectedTarget", N}}},
      {"execute_rebase_branch", {{"path", F}, {"branch", N}, {"target", N}, {"expectedHead", N}}},
      {"execute_rebase_selection", {{"path", F}, {"commits", N}, {"target", N}, {"expectedBranch", N}}},
      {"edit_commit_message", {{"path", F}, {"commit", N}, {"expectedHead", N}}},
      {"execute_drop_commit", {{"path", F}, {"commit", N}, {"expectedHead", N}, {"expectedBase", N}}},
      {"execute_commit_reorder", {{"path", F}, {"source", N}, {"target", N}, {"expectedHead", N}}},
      {"execute_interactive_rebase_action",
       {{"path", F}, {"commits", N}, {"expectedHead", N}, {"expectedBase", N}}},
      {"execute_interactive_rebase_todo", {{"path", F}, {"base", N}, {"expectedHead", N}}},
      {"squash_commits", {{"path", F}, {"commits", N}, {"expectedHead", N}}},
      {"begin_commit_reorder_session", {{"path", F}, {"branch", N}, {"expectedTip", N}}},
      {"finish_commit_reorder_session", {{"path", F}, {"safetyRef", N}, {"expectedStartTip", N}}},
      {"add_remote", {{"path", F}, {"name", NN}, {"fetchUrl", URL}, {"pushUrl", URL}}},
      {"update_remote",
       {{"path", F}, {"currentName", N}, {"name", NN}, {"fetchUrl", URL}, {"pushUrl", URL}}},
      {"remove_remote", {{"path", F}, {"name", N}}},
      {"execute_pull",
       {{"path", F}, {"expectedHead", N}, {"expectedUpstream", N}, {"expectedUpstreamTarget", N}}},
      {"execute_push",
       {{"path", F}, {"expectedHead", N}, {"expectedUpstream", N}, {"expectedUpstreamTarget", N}}},
      {"push_branch", {{"path", F}, {"branch", N}, {"remote", N}}},
      {"force_push_branch_with_lease", {{"path", F}, {"branch", N}, {"remote", N}}},
      {"pull_branch", {{"path", F}, {"branch", N}, {"remote", N}}},
      {"pull_local_branch", {{"path", F}, {"branch", N}, {"expectedUpstream", N}}},
      {"delete_remote_branch", {{"path", F}, {"branch", N}, {"remote", N}}},
      {"push_tag", {{"path", F}, {"tag", T}, {"remote", N}}},
      {"push_scoped_tags", {{"path", F}, {"remote", N}}},
      {"delete_remote_tag", {{"path", F}, {"tag", T}, {"remote", N}}},
      {"push_tags_on_commit",
       {{"path", F}, {"remote", N}, {"/expected/commit", N}, {"/expected/tags/0/name", T},
        {"/expected/tags/0/object", N}}},
      {"push_workflow_branch", {{"path", F}, {"branch", N}, {"remote", N}, {"expectedHead", N}}},
      {"clone_repository", {{"url", URL}, {"parent", F}, {"directoryName", NP}}},
      {"create_worktree",
       {{"path", F}, {"parent", F}, {"directoryName", NP}, {"branch", N}, {"remote", N}, {"newBranch", NN}}},
      {"remove_worktree", {{"path", F}, {"worktreePath", P}}},
      {"prune_stale_worktree", {{"path", F}, {"worktreePath", P}}},
      {"move_worktree_changes", {{"path", F}, {"destination", P}}},
      {"apply_stash", {{"path", F}, {"reference", N}, {"expectedCommit", N}}},
      {"pop_stash", {{"path", F}, {"reference", N}, {"expectedCommit", N}}},
      {"delete_stash", {{"path", F}, {"reference", N}, {"expectedCommit", N}}},
      {"rename_stash", {{"path", F}, {"reference", N}, {"expectedCommit", N}}},
  };
  // The rows hold no setup of their own. Each becomes a full command here, in table order, with
  // its setup coming from the scenario of the same name.
  std::vector<HostileCommand> commands;
  for (const auto& [name, arguments] : rows) commands.push_back(scenario_command(name, arguments));
  return commands;
}

// Joins both tables into the one list that the suite is instantiated with, the queries and plans
// first. The order decides the index of each test parameter, so a row inserted in the middle
// shifts the indexes of those after it.
std::vector<HostileCommand> hostile_commands() {
  auto commands = query_commands();
  // The loop keeps the temporary vector alive until it ends, so its elements can be moved from.
  // The reference must stay non-const: with const auto& the std::move would silently fall back to
  // a copy.
  for (auto& command : mutating_commands()) commands.push_back(std::move(command));
  return commands;
}

// GoogleTest evaluates the list while it registers the tests, before a test body runs, which is
// why the rows carry callables and not prepared repositories. Each row becomes one parameter of
// HostileInput. The names that hostile_test_name returns must be unique within the suite and made
// of letters, digits and underscores, or registration aborts the whole program.
INSTANTIATE_TEST_SUITE_P(Commands, HostileInput, ::testing::ValuesIn(hostile_commands()),
                         hostile_test_name);

}  // namespace
}  // namespace quorvanta::testing::faults
