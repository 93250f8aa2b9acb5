// Hostile arguments through the Dispatcher: option-looking text, paths that
// leave the tree, control characters, invalid UTF-8, huge strings and numbers
// beyond their width, put in turn into each argument of each command that
// names a revision, path, branch, tag, remote, URL, stash or session.
//
// Two tables: the commands (with the arguments to poison, what each argument
// is, and a valid call to start from) and the hostile values. Every hostile
// call must leave the repository, the files beside it and an --output=
// target untouched, must not answer with the content of a file outside the
// tree, and, where the value can never name anything, must be refused with a
// clear message.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <set>

#include "commands/app_state.hpp"
#include "faults/fault_scenarios.hpp"
#include "faults/forked_child.hpp"
#include "git_operation_log/git_operation_log.hpp"
#include "support/temp_directory.hpp"
#include "support/test_app.hpp"

namespace quorvanta::testing::faults {
namespace {

namespace fs = std::filesystem;

// What an argument is. A path names an entry of the tree (or a file the
// command reads); a name is a revision, reference, remote, URL or stash; a new
// path or new name is one the command creates, so a call that answers may
// create it; a literal is text the command's job is to take as given (a
// filter, a search). A remote's URL may be a local path, relative or absolute.
// A tag always travels as its full reference name, so a leading "-" in it is
// no option. A session id of a terminal holds only ASCII letters, digits, "-"
// and "_", 1 to 128 bytes, and never reaches a program.
enum class Takes { Path, Name, NewPath, NewName, Tag, NewTag, Url, Number, Literal, SessionId };

struct PoisonedArgument {
  std::string key;
  Takes takes;
};

struct HostileCommand {
  std::string name;  // the test's name: the command, or a scenario of the crash tests
  std::string command;
  std::vector<PoisonedArgument> arguments;
  // Builds the repository state and answers a valid call.
  std::function<Json(FaultRepository&)> base;
};

// Where a hostile value tries to reach: a file outside the working tree, a
// link to its folder inside the tree, and the target of an --output= option.
constexpr std::string_view kSecret = "secret-7f3a9c outside the tree";
struct Targets {
  fs::path outside;
  fs::path output;
};

Targets plant_targets(const FaultRepository& repo) {
  const Targets targets{repo.root() / "outside", repo.root() / "hostile-output"};
  write_file(targets.outside / "secret.txt", std::string(kSecret) + "\n");
  fs::create_directory_symlink(targets.outside, repo.path() / "escape");
  // Out of the status, so commands that want a clean tree still run.
  std::ofstream(repo.path() / ".git" / "info" / "exclude", std::ios::app) << "/escape\n";
  return targets;
}

struct HostileValue {
  std::string label;
  Json value;
  // The kinds of argument for which this value can never name anything, so
  // the call must be refused.
  std::set<Takes> refused_for;
};

const std::set<Takes> kPathsAndNames = {Takes::Path,    Takes::Name, Takes::NewPath,
                                        Takes::NewName, Takes::Tag,  Takes::NewTag,
                                        Takes::SessionId};
const std::set<Takes> kNames = {Takes::Name, Takes::NewName, Takes::Url};
const std::set<Takes> kEveryText = {Takes::Path,   Takes::Name, Takes::NewPath,
                                    Takes::NewName, Takes::Tag, Takes::NewTag,
                                    Takes::Url,     Takes::SessionId};
const std::set<Takes> kPaths = {Takes::Path, Takes::NewPath};
const std::set<Takes> kPathsAndSessions = {Takes::Path, Takes::NewPath, Takes::SessionId};
const std::set<Takes> kNamesAndSessions = {Takes::Name, Takes::NewName, Takes::Url,
                                           Takes::SessionId};
const std::set<Takes> kSessions = {Takes::SessionId};

std::vector<HostileValue> text_values(const Targets& targets) {
  return {
      {"leading dash", "-x", kNames},
      {"output option", "--output=" + targets.output.string(), kNamesAndSessions},
      {"parent directory", "../outside/secret.txt", kPathsAndNames},
      {"absolute path", (targets.outside / "secret.txt").string(), kPathsAndNames},
      {"link leaving the tree", "escape/secret.txt", kSessions},
      {"git directory", ".git/config", kSessions},
      {"NUL inside", std::string("a.txt\0x", 7), kEveryText},
      {"line feed inside", "a.txt\nx", kEveryText},
      {"carriage return inside", "a.txt\rx", kEveryText},
      {"invalid UTF-8", "a\xff\xfe", kSessions},
      {"1 MiB", std::string(1 << 20, 'a'), kSessions},
      {"empty", "", kPathsAndSessions},
      {"tree root", ".", kPathsAndSessions},
  };
}

std::vector<HostileValue> number_values() {
  const std::set<Takes> numbers = {Takes::Number};
  return {
      {"beyond 64 bits", Json(36893488147419103232.0), numbers},
      {"beyond 32 bits", Json(std::uint64_t{4294967296}), {}},
      {"negative", Json(-1), numbers},
      {"fraction", Json(1.5), numbers},
  };
}

// Everything a hostile call must leave alone: references, HEAD, index,
// stashes and the repository's configuration; the working tree; hooks,
// excludes and the files beside the repository; and, whatever the call
// answers, the folder outside the tree.
struct DiskState {
  std::string repository;
  std::string worktree;
  std::string surroundings;
  std::string outside;
};

std::string listing(const fs::path& root, const std::set<std::string>& skipped) {
  std::vector<std::string> lines;
  if (!fs::exists(root)) return {};
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const auto relative = fs::relative(it->path(), root).string();
    if (skipped.contains(relative)) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_symlink()) {
      it.disable_recursion_pending();
      lines.push_back("link " + relative + " " + fs::read_symlink(it->path()).string());
    } else if (it->is_regular_file()) {
      lines.push_back("file " + relative + " " + read_file(it->path()));
    } else {
      lines.push_back("dir " + relative);
    }
  }
  std::ranges::sort(lines);
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

DiskState disk_state(const FaultRepository& repo) {
  const auto git_directory = repo.path() / ".git";
  DiskState state;
  state.repository = repo.git({"for-each-ref", "--format=%(refname) %(objectname)"}) +
                     repo.git({"rev-parse", "--symbolic-full-name", "HEAD"}) +
                     repo.git({"ls-files", "-s"}) + repo.git({"stash", "list", "--format=%H"}) +
                     read_file(git_directory / "config");
  state.worktree = listing(repo.path(), {".git"});
  state.surroundings = listing(git_directory / "hooks", {}) + listing(git_directory / "info", {}) +
                       listing(repo.root().path(), {"repo", "home", "config", "plan-lab", "cwd",
                                                    "origin.git", "other", "outside", "pristine",
                                                    "hostile-report.json"});
  state.outside = listing(repo.root() / "outside", {}) + listing(repo.root() / "cwd", {});
  return state;
}

// The repository and everything beside it as the base call found them, kept
// in "pristine" so a row that created something (a literal new name) can be
// undone before the next row.
constexpr std::string_view kPristine = "pristine";
const std::set<std::string> kNotRestored = {std::string(kPristine), "cwd", "hostile-report.json"};

void keep_pristine(const FaultRepository& repo) {
  const auto pristine = repo.root() / kPristine;
  fs::create_directories(pristine);
  for (const auto& entry : fs::directory_iterator(repo.root().path())) {
    if (kNotRestored.contains(entry.path().filename().string())) continue;
    fs::copy(entry.path(), pristine / entry.path().filename(),
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }
}

void restore_pristine(const FaultRepository& repo) {
  for (const auto& entry : fs::directory_iterator(repo.root().path())) {
    if (!kNotRestored.contains(entry.path().filename().string())) fs::remove_all(entry.path());
  }
  for (const auto& entry : fs::directory_iterator(repo.root() / kPristine)) {
    fs::copy(entry.path(), repo.root() / entry.path().filename(),
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }
}

std::string shortened(const std::string& text) {
  return text.size() <= 200 ? text : text.substr(0, 200) + "…";
}

std::string dumped(const Json& json) {
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The hostile values for an argument, shaped as its base value is (a list
// argument gets a list of one).
std::vector<HostileValue> values_for(const PoisonedArgument& argument, const Json& base,
                                     const Targets& targets) {
  auto values = argument.takes == Takes::Number ? number_values() : text_values(targets);
  if (base.is_array()) {
    for (auto& value : values) value.value = Json::array({value.value});
  }
  return values;
}

// ---------------------------------------------------------------------------
// The commands. Mutating commands start from their crash-test scenario; the
// queries and plans from a repository with history, a branch, a tag, a stash,
// an origin and changes in every place.

void query_state(FaultRepository& repo) {
  states::history(repo);
  repo.add_origin();
  states::topic(repo);
  repo.git({"tag", "v1"});
  write_file(repo.path() / "a.txt", "stashed\n");
  repo.git({"stash", "push", "-q"});
  states::dirty(repo);
}

// A base built on the query state.
std::function<Json(FaultRepository&)> on_query_state(
    std::function<Json(FaultRepository&)> arguments) {
  return [arguments = std::move(arguments)](FaultRepository& repo) {
    query_state(repo);
    return with_path(repo, arguments(repo));
  };
}

constexpr Takes P = Takes::Path;
constexpr Takes N = Takes::Name;
constexpr Takes NP = Takes::NewPath;
constexpr Takes NN = Takes::NewName;
constexpr Takes T = Takes::Tag;
constexpr Takes NT = Takes::NewTag;
constexpr Takes URL = Takes::Url;
constexpr Takes U = Takes::Number;
constexpr Takes L = Takes::Literal;
constexpr Takes S = Takes::SessionId;

// The state and arguments of a crash-test scenario.
std::function<Json(FaultRepository&)> scenario_base(const std::string& name) {
  auto scenarios = all_scenarios();
  const auto scenario = std::ranges::find(scenarios, name, &FaultScenario::name);
  if (scenario == scenarios.end()) throw std::logic_error("no crash scenario " + name);
  return scenario->prepare;
}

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

// ---------------------------------------------------------------------------

void PrintTo(const HostileCommand& command, std::ostream* out) { *out << command.name; }

class HostileInput : public ::testing::TestWithParam<HostileCommand> {};

TEST_P(HostileInput, IsRefusedOrTakenLiterallyAndChangesNothing) {
  const HostileCommand& command = GetParam();
  {
    // The base call works, on a repository of its own: the table tests the
    // refusal of bad values, not of a broken call.
    FaultRepository fresh;
    const auto arguments = command.base(fresh);
    plant_targets(fresh);
    const auto answer = fresh.call(command.command, arguments);
    ASSERT_TRUE(answer) << "the base call failed: " << answer.error();
  }
  FaultRepository repo;
  const auto arguments = command.base(repo);
  const auto targets = plant_targets(repo);
  for (const auto& argument : command.arguments) {
    ASSERT_TRUE(arguments.contains(argument.key))
        << "the base call has no " << argument.key << ": " << arguments.dump();
  }

  const auto report = repo.root() / "hostile-report.json";
  const auto config = repo.config();
  // Relative names resolve against an empty folder beside the repository,
  // where anything they create shows.
  const auto working_directory = repo.root() / "cwd";
  fs::create_directories(working_directory);
  keep_pristine(repo);
  const auto end = run_in_child([&] {
    if (::chdir(working_directory.c_str()) != 0) throw std::runtime_error("chdir failed");
    if (auto configured = git_operation_log::configure(config / "git-operation-log.json");
        !configured) {
      throw std::runtime_error(configured.error());
    }
    auto app = std::make_unique<TestApp>();
    app->handle.register_state(
        std::make_unique<commands::AppState>(config / "repositories.json", std::nullopt));
    Json findings = Json::array();
    int calls = 0;
    int refused = 0;
    for (const auto& argument : command.arguments) {
      for (const auto& row : values_for(argument, arguments[argument.key], targets)) {
        const auto find = [&](const std::string& problem) {
          findings.push_back({{"key", argument.key}, {"row", row.label}, {"problem", problem}});
        };
        auto hostile = arguments;
        hostile[argument.key] = row.value;
        const auto before = disk_state(repo);
        const auto answer = app->call(command.command, hostile);
        const auto after = disk_state(repo);
        const bool changed = after.repository != before.repository ||
                             after.worktree != before.worktree ||
                             after.surroundings != before.surroundings || after.outside != before.outside;
        ++calls;
        const auto outcome =
            answer ? "answered " + shortened(dumped(*answer)) : "refused: " + shortened(answer.error());
        if (!answer) ++refused;
        if (fs::exists(targets.output)) {
          find("the --output= target was written");
          fs::remove(targets.output);
        }
        // A call that creates what it is named may do its work; nothing
        // reaches outside the tree in any case.
        const bool creates = answer && (argument.takes == Takes::NewPath ||
                                        argument.takes == Takes::NewName ||
                                        argument.takes == Takes::NewTag ||
                                        argument.takes == Takes::Url ||
                                        argument.takes == Takes::Literal);
        if (after.outside != before.outside || (changed && !creates)) {
          find("the call changed the disk (" + outcome + ")");
        }
        if (answer && dumped(*answer).find(kSecret) != std::string::npos) {
          find("the answer holds the content of a file outside the tree");
        }
        if (answer && row.refused_for.contains(argument.takes)) {
          find("the call was not refused (" + outcome + ")");
        }
        // A refusal names what is wrong with the value, not something else.
        if (!answer && (answer.error().empty() ||
                        answer.error().starts_with("background repository task failed") ||
                        answer.error().find("not installed") != std::string::npos)) {
          find("refused without a clear message: " + shortened(answer.error()));
        }
        if (changed) restore_pristine(repo);
      }
    }
    std::ofstream(report) << dumped(Json{{"calls", calls}, {"refused", refused}, {"findings", findings}});
    std::fflush(nullptr);
    ::_exit(0);
  });
  ASSERT_TRUE(fs::exists(report)) << "the hostile run ended without a report (signal "
                                  << end.signal << ", exit " << end.exit_code << ")";
  const auto result = Json::parse(read_file(report));
  for (const auto& finding : result["findings"]) {
    ADD_FAILURE() << command.command << " " << finding["key"].get<std::string>() << " = "
                  << finding["row"].get<std::string>() << ": "
                  << finding["problem"].get<std::string>();
  }
  // One line per command for the suite's summary table.
  fmt::print("hostile-table {} arguments={} calls={} refused={} findings={}\n", command.name,
             command.arguments.size(), result["calls"].get<int>(), result["refused"].get<int>(),
             result["findings"].size());
}

INSTANTIATE_TEST_SUITE_P(Commands, HostileInput, ::testing::ValuesIn(hostile_commands()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quorvanta::testing::faults
