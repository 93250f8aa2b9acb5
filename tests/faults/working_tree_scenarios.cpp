/*
 * Describes working-tree commands to run against a repository holding work that could be lost. An
 * entry gives a scenario name, the command to call and a setup function that prepares the
 * repository and returns the command's JSON arguments. The state functions build on each other:
 * history makes commits, topic adds a branch, and dirty adds staged, unstaged and untracked
 * changes, counting on history having committed a.txt and b.txt. Entries wrapped in allowing also
 * name the places or lines whose old content the command may remove.
 */
#include <stdexcept>

#include "faults/fault_scenarios.hpp"
#include "support/temp_directory.hpp"

namespace quorvanta::testing::faults {
namespace states {

void history(FaultRepository& repo) {
  repo.commit("first", {{"a.txt", "one\ntwo\nthree\n"}, {"b.txt", "b\n"}});
  repo.commit("second", {{"c.txt", "c\n"}});
  repo.commit("third", {{"d.txt", "d\n"}});
}

// Starts from the checked-out commit and ends on main again, so topic is one commit ahead while
// the caller stays on main.
void topic(FaultRepository& repo) {
  repo.git({"checkout", "-q", "-b", "topic"});
  repo.commit("topic", {{"t.txt", "t\n"}});
  repo.git({"checkout", "-q", "main"});
}

void dirty(FaultRepository& repo) {
  write_file(repo.path() / "b.txt", "b staged\n");
  repo.git({"add", "b.txt"});
  write_file(repo.path() / "b.txt", "b staged\nand more\n");
  write_file(repo.path() / "a.txt", "one\nTWO\nthree\nfour\n");
  write_file(repo.path() / "u.txt", "untracked\n");
}

void dirty_history(FaultRepository& repo) {
  history(repo);
  dirty(repo);
}

void branched(FaultRepository& repo) {
  history(repo);
  // The branch is made before the tree is dirty, so its commit and checkouts do not meet
  // uncommitted changes.
  topic(repo);
  dirty(repo);
}

}  // namespace states

// The arguments come in by value, so adding the path leaves the caller's object as it was.
Json with_path(const FaultRepository& repo, Json arguments) {
  arguments["path"] = repo.path_text();
  return arguments;
}

namespace {
using states::dirty_history;

Json line(std::uint64_t new_line, std::string_view kind = "context") {
  return {{"kind", kind}, {"newLine", new_line}, {"content", "ignored"}};
}

// The working-tree diff line of the file with that content, as the interface has it.
Json diff_line(FaultRepository& repo, const std::string& file, std::string_view content) {
  const auto patch =
      repo.call("query_working_tree_file_patch", with_path(repo, {{"filePath", file},
                                                                  {"staged", false},
                                                                  {"whitespace", "show"},
                                                                  {"contextLines", 3},
                                                                  {"generation", 1}}));
  if (!patch) throw std::runtime_error(patch.error());
  for (const auto& line : (*patch)["patch"]["lines"]) {
    // Matches by suffix and returns the first hit, so the text has to be specific: "four" finds
    // the added line, while "e" would already match "one" before "three".
    if (line["content"].get<std::string>().ends_with(content)) return line;
  }
  throw std::runtime_error("no diff line " + std::string(content) + " in " + patch->dump());
}

// A line edit of a.txt ("one\nTWO\nthree\nfour\n" in the working tree)
// rewrites the file: the lines it edits go, the others stay.
FaultScenario line_edit(std::string command, Json arguments, std::set<std::string> edited) {
  return allowing({command, command,
                   [arguments](FaultRepository& repo) {
                     dirty_history(repo);
                     // The captured arguments are const inside the lambda, so the extra fields go
                     // into a copy.
                     Json all = arguments;
                     all["filePath"] = "a.txt";
                     all["staged"] = false;
                     return with_path(repo, all);
                   }},
                  {.lines = {{"working-tree file a.txt", std::move(edited)}}});
}

}  // namespace

std::vector<FaultScenario> working_tree_scenarios() {
  return {
      allowing({"stage_working_tree_paths", "stage_working_tree_paths",
                [](FaultRepository& repo) {
                  // Staging b.txt overwrites its index entry "b staged", a version that neither a
                  // commit nor the working tree holds, hence the allowance for that entry.
                  dirty_history(repo);
                  return with_path(repo, {{"paths", {"a.txt", "b.txt", "u.txt"}}});
                }},
               {.places = {"index entry b.txt"}}),
      allowing({"stage_all_working_tree_changes", "stage_all_working_tree_changes",
                [](FaultRepository& repo) {
                  dirty_history(repo);
                  return with_path(repo);
                }},
               {.places = {"index entry b.txt"}}),
      allowing({"unstage_working_tree_paths", "unstage_working_tree_paths",
                [](FaultRepository& repo) {
                  dirty_history(repo);
                  // Json::array keeps the single path a list; bare braces around one string may
                  // collapse to the string itself.
                  return with_path(repo, {{"paths", Json::array({"b.txt"})}});
                }},
               {.places = {"index entry b.txt"}}),
      {"untrack_working_tree_paths", "untrack_working_tree_paths",
       [](FaultRepository& repo) {
         // The edits to a.txt were never staged, so its index entry still equals the committed
         // version and dropping it loses no unique content. That is why no allowance is needed.
         dirty_history(repo);
         return with_path(repo, {{"paths", Json::array({"a.txt"})}});
       }},
      allowing({"discard_working_tree_path", "discard_working_tree_path",
                [](FaultRepository& repo) {
                  // The allowance covers the working-tree copy with "and more", but not the staged
                  // version, which is a separate place.
                  dirty_history(repo);
                  return with_path(repo, {{"filePath", "b.txt"}});
                }},
               {.places = {"working-tree file b.txt"}}),
      allowing({"discard_all_working_tree_changes", "discard_all_working_tree_changes",
                [](FaultRepository& repo) {
                  // Here the staged b.txt and the untracked u.txt may go as well, so the allowance
                  // names four places.
                  dirty_history(repo);
                  return with_path(repo);
                }},
               {.places = {"working-tree file a.txt", "working-tree file b.txt",
                           "index entry b.txt", "working-tree file u.txt"}}),
      {"commit_working_tree", "commit_working_tree",
       [](FaultRepository& repo) {
         dirty_history(repo);
         return with_path(repo, {{"title", "Commit"},
                                 {"description", "body"},
                                 {"amend", false},
                                 {"sign", false},
                                 {"skipHooks", false}});
       }},
      {"commit_working_tree_amend", "commit_working_tree",
       [](FaultRepository& repo) {
         // Calls the same command as the entry above with amend set, so the scenario name is what
         // tells the two apart. The commit to be amended is "third".
         dirty_history(repo);
         return with_path(repo, {{"title", "Amended"},
                                 {"description", ""},
                                 {"amend", true},
                                 {"sign", false},
                                 {"skipHooks", false}});
       }},
      allowing({"add_working_tree_path_to_gitignore", "add_working_tree_path_to_gitignore",
                [](FaultRepository& repo) {
                  dirty_history(repo);
                  // An existing rule is written first so that the command has content to preserve.
                  // The empty set of lines in the allowance means the file may be rewritten but
                  // "*.log" has to stay.
                  write_file(repo.path() / ".gitignore", "*.log\n");
                  return with_path(repo, {{"filePath", "u.txt"}});
                }},
               {.lines = {{"working-tree file .gitignore", {}}}}),
      {"create_worktree_file", "create_worktree_file",
       [](FaultRepository& repo) {
         dirty_history(repo);
         return with_path(repo, {{"filePath", "new.txt"}});
       }},
      {"create_worktree_directory", "create_worktree_directory",
       [](FaultRepository& repo) {
         dirty_history(repo);
         return with_path(repo, {{"directoryPath", "folder"}});
       }},
      {"rename_worktree_entry", "rename_worktree_entry",
       [](FaultRepository& repo) {
         // a.txt carries unstaged edits and there is no allowance, so they have to survive under
         // the new name.
         dirty_history(repo);
         return with_path(repo, {{"oldPath", "a.txt"}, {"newPath", "renamed.txt"}});
       }},
      allowing({"delete_worktree_entry", "delete_worktree_entry",
                [](FaultRepository& repo) {
                  // "TWO" and "four" exist in no commit or index entry, so deleting the file
                  // destroys them and needs the allowance.
                  dirty_history(repo);
                  return with_path(repo, {{"entryPath", "a.txt"}, {"isDirectory", false}});
                }},
               {.places = {"working-tree file a.txt"}}),
      {"apply_working_tree_hunk", "apply_working_tree_hunk",
       [](FaultRepository& repo) {
         dirty_history(repo);
         return with_path(repo, {{"filePath", "a.txt"},
                                 {"staged", false},
                                 {"hunkIndex", 0},
                                 {"action", "stage"},
                                 {"expectedFingerprint", nullptr}});
       }},
      allowing({"apply_working_tree_hunk_discard", "apply_working_tree_hunk",
                [](FaultRepository& repo) {
                  dirty_history(repo);
                  return with_path(repo, {{"filePath", "a.txt"},
                                          {"staged", false},
                                          {"hunkIndex", 0},
                                          {"action", "discard"},
                                          {"expectedFingerprint", nullptr}});
                }},
               // The one hunk holds both changed lines.
               {.lines = {{"working-tree file a.txt", {"TWO", "four"}}}}),
      {"apply_working_tree_line", "apply_working_tree_line",
       [](FaultRepository& repo) {
         // The tree must be dirty before the arguments are built, because diff_line reads the real
         // diff to get the complete line object.
         dirty_history(repo);
         return with_path(repo, {{"filePath", "a.txt"},
                                 {"staged", false},
                                 {"line", diff_line(repo, "a.txt", "four")},
                                 {"action", "stage"}});
       }},
      line_edit("edit_working_tree_line", {{"line", line(2, "addition")}, {"newContent", "2"}},
                {"TWO"}),
      line_edit("split_working_tree_line",
                {{"line", line(1)}, {"leftContent", "o"}, {"rightContent", "ne"}}, {"one"}),
      line_edit("merge_working_tree_line_with_previous",
                {{"line", line(2, "addition")}, {"newContent", "one TWO"}}, {"one", "TWO"}),
      line_edit("merge_working_tree_line_with_next",
                {{"line", line(1)}, {"newContent", "one TWO"}}, {"one", "TWO"}),
      line_edit("move_working_tree_line",
                {{"line", line(4, "addition")},
                 {"targetLine", {{"newLine", 1}}},
                 {"placement", "before"}},
                {}),
      // The merge tool is Git's own mergetool with a configured tool that
      // takes the incoming side, so it resolves and stages the file.
      {"open_merge_tool", "open_merge_tool",
       [](FaultRepository& repo) {
         repo.make_conflict();
         write_file(repo.path() / "u.txt", "untracked\n");
         repo.git({"config", "merge.tool", "incoming"});
         repo.git({"config", "mergetool.incoming.cmd", "cp \"$REMOTE\" \"$MERGED\""});
         // Makes Git take the exit status of cp as the result; without it, mergetool judges
         // success by whether the file changed and may ask the user.
         repo.git({"config", "mergetool.incoming.trustExitCode", "true"});
         return with_path(repo, {{"filePath", "c.txt"}});
       }},
      allowing({"apply_conflict_resolution", "apply_conflict_resolution",
                [](FaultRepository& repo) {
                  // Resolving the conflict rewrites c.txt, so the conflicted text in the working
                  // tree may go. The untracked u.txt is a bystander outside the allowance.
                  repo.make_conflict();
                  write_file(repo.path() / "u.txt", "untracked\n");
                  return with_path(repo, {{"filePath", "c.txt"},
                                          {"conflictIndex", 0},
                                          {"choice", "incoming"},
                                          {"customContent", nullptr},
                                          {"expectedWorktree", nullptr}});
                }},
               {.places = {"working-tree file c.txt"}}),
  };
}

}  // namespace quorvanta::testing::faults
