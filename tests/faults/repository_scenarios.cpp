/*
 * Lists the commands on repositories, worktrees, logs and settings that are run under faults, each
 * with the state it starts from. A scenario has a name, a command and a function that prepares the
 * repository and returns the command's arguments. Where a second function is given, it returns
 * further commands with their arguments that lead up to the tested one. The wrapper "allowing"
 * adds the losses a scenario may cause.
 */
#include <stdexcept>

#include "faults/fault_scenarios.hpp"
#include "support/stand_in.hpp"
#include "support/temp_directory.hpp"

namespace quorvanta::testing::faults {
namespace {

using states::dirty_history;

// A linked worktree "wt" beside the repository on its own branch.
std::string linked_worktree(FaultRepository& repo) {
  const auto worktree = (repo.root() / "wt").string();
  // -b creates the branch and fails if it already exists, so this can be called once per
  // repository.
  repo.git({"worktree", "add", "-q", "-b", "wt-branch", worktree});
  return worktree;
}

}  // namespace

std::vector<FaultScenario> repository_scenarios() {
  return {
      {"open_repository", "open_repository",
       [](FaultRepository& repo) {
         dirty_history(repo);
         return with_path(repo);
       }},
      {"initialize_repository", "initialize_repository",
       [](FaultRepository& repo) {
         dirty_history(repo);
         // The target is an empty directory outside the prepared repository, whose local changes
         // must come through untouched.
         std::filesystem::create_directories(repo.root() / "fresh");
         return Json{{"path", (repo.root() / "fresh").string()}};
       }},
      {"save_repository_session", "save_repository_session",
       [](FaultRepository& repo) {
         dirty_history(repo);
         return Json{{"paths", Json::array({repo.path_text()})}, {"activePath", repo.path_text()}};
       }},
      {"remove_recent_repository", "remove_recent_repository",
       [](FaultRepository& repo) {
         dirty_history(repo);
         return with_path(repo);
       },
       [](FaultRepository& repo) {
         return std::vector<std::pair<std::string, Json>>{{"open_repository", with_path(repo)}};
       }},
      {"clone_repository", "clone_repository",
       [](FaultRepository& repo) {
         dirty_history(repo);
         repo.add_origin();
         // The url is a path on disk, so the clone needs no network. The copy lands beside the
         // repository, not inside it.
         return Json{{"url", (repo.root() / "origin.git").string()},
                     {"parent", repo.root().path().string()},
                     {"directoryName", "copy"}};
       }},
      {"create_worktree", "create_worktree",
       [](FaultRepository& repo) {
         dirty_history(repo);
         // These are the directory and branch names linked_worktree uses, but here the command
         // itself has to create them, so that helper must not run first.
         return with_path(repo, {{"parent", repo.root().path().string()},
                                 {"directoryName", "wt"},
                                 {"branch", "main"},
                                 {"remote", nullptr},
                                 {"newBranch", "wt-branch"}});
       }},
      {"remove_worktree", "remove_worktree",
       [](FaultRepository& repo) {
         dirty_history(repo);
         return with_path(repo, {{"worktreePath", linked_worktree(repo)}});
       }},
      {"prune_stale_worktree", "prune_stale_worktree",
       [](FaultRepository& repo) {
         dirty_history(repo);
         const auto worktree = linked_worktree(repo);
         // Only the directory goes. Git's record of the worktree stays in .git, and that is what
         // makes it stale.
         std::filesystem::remove_all(worktree);
         return with_path(repo, {{"worktreePath", worktree}});
       }},
      allowing({"move_worktree_changes", "move_worktree_changes",
                [](FaultRepository& repo) {
                  states::history(repo);
                  const auto worktree = linked_worktree(repo);
                  // The local changes come last and belong to the main working tree; the linked
                  // one holds just the committed history.
                  states::dirty(repo);
                  return with_path(repo, {{"destination", worktree}});
                }},
               {.places = {"index entry b.txt"}}),
      {"clear_git_operation_log", "clear_git_operation_log",
       [](FaultRepository& repo) {
         dirty_history(repo);
         return with_path(repo);
       },
       [](FaultRepository& repo) {
         return std::vector<std::pair<std::string, Json>>{
             {"create_branch", with_path(repo, {{"branch", "logged"}, {"startPoint", "HEAD"}})}};
       }},
      {"execute_undo_action", "execute_undo_action",
       [](FaultRepository& repo) {
         dirty_history(repo);
         return with_path(repo);
       },
       [](FaultRepository& repo) {
         // The undo call names no action, so what it undoes follows from this earlier command.
         return std::vector<std::pair<std::string, Json>>{
             {"discard_working_tree_path", with_path(repo, {{"filePath", "a.txt"}})}};
       }},
      {"execute_redo_action", "execute_redo_action",
       [](FaultRepository& repo) {
         dirty_history(repo);
         return with_path(repo);
       },
       [](FaultRepository& repo) {
         // The order matters: the undo has to follow the staging, or there would be nothing to
         // redo.
         return std::vector<std::pair<std::string, Json>>{
             {"stage_working_tree_paths", with_path(repo, {{"paths", Json::array({"a.txt"})}})},
             {"execute_undo_action", with_path(repo)}};
       }},
      {"configure_app_diagnostics", "configure_app_diagnostics",
       [](FaultRepository& repo) {
         dirty_history(repo);
         // Starting from "false" makes the command replace one whole word by another. After a kill
         // kept_file_problems accepts either word, but not a part of one.
         write_file(repo.config() / "app-diagnostics-enabled", "false");
         return Json{{"enabled", true}};
       }},
      // The set-up's tool choice: onboarding.json is rewritten whole.
      {"set_setup_tool_path", "set_setup_tool_path",
       [](FaultRepository& repo) {
         dirty_history(repo);
         const auto gh = repo.root() / "tools" / "gh";
         // The script prints a version line as gh would, so the scenario does not depend on an
         // installed gh.
         write_script(gh, "echo 'gh version 2.23.0 (2023-02-14)'\n");
         return Json{{"tool", "gh"}, {"path", gh.string()}};
       }},
  };
}

}  // namespace quorvanta::testing::faults
