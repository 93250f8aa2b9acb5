#include <stdexcept>

#include "faults/fault_scenarios.hpp"
#include "support/temp_directory.hpp"

namespace quorvanta::testing::faults {
namespace {

using states::dirty_history;

// Two stashes (the newer one with an untracked file) and new local changes
// to other files.
Json stashed(FaultRepository& repo) {
  states::history(repo);
  write_file(repo.path() / "c.txt", "c older stash\n");
  repo.git({"stash", "push", "-q", "-m", "older"});
  states::dirty(repo);
  repo.git({"stash", "push", "-q", "--include-untracked", "-m", "newer"});
  write_file(repo.path() / "d.txt", "d local\n");
  return with_path(repo, {{"reference", "stash@{0}"}, {"expectedCommit", repo.id("stash@{0}")}});
}

}  // namespace

std::vector<FaultScenario> stash_scenarios() {
  return {
      {"create_stash", "create_stash",
       [](FaultRepository& repo) {
         dirty_history(repo);
         return with_path(repo, {{"message", "saved"}});
       }},
      {"create_staged_stash", "create_staged_stash",
       [](FaultRepository& repo) {
         dirty_history(repo);
         // Git 2.39 saves a --staged stash and then fails when a staged file
         // has unstaged changes too: stage each file whole.
         repo.git({"add", "a.txt", "b.txt"});
         return with_path(repo, {{"message", "staged"}});
       }},
      {"create_unstaged_stash", "create_unstaged_stash",
       [](FaultRepository& repo) {
         dirty_history(repo);
         return with_path(repo, {{"message", "unstaged"}});
       }},
      {"apply_stash", "apply_stash", stashed},
      allowing({"pop_stash", "pop_stash", stashed}, {.commits = {"stash@{0}", "^stash@{0}^1"}}),
      allowing({"delete_stash", "delete_stash", stashed},
               {.commits = {"stash@{0}", "^stash@{0}^1"}, .stashes = {"stash@{0}"}}),
      // A stop between dropping the newest entry and storing it again under
      // its new name leaves its commit only under the reference that keeps
      // it, until the next stash read puts it back in the list.
      {"rename_stash", "rename_stash",
       [](FaultRepository& repo) {
         auto arguments = stashed(repo);
         arguments["message"] = "renamed";
         return arguments;
       }},
      allowing({"execute_operation_recovery_abort", "execute_operation_recovery",
                [](FaultRepository& repo) {
                  repo.make_conflict();
                  write_file(repo.path() / "u.txt", "untracked\n");
                  return with_path(
                      repo,
                      {{"expectedState", "merge"}, {"action", "abort"}, {"skipHooks", false}});
                }},
               {.places = {"working-tree file c.txt"}}),
      {"execute_operation_recovery_continue", "execute_operation_recovery",
       [](FaultRepository& repo) {
         repo.make_conflict();
         write_file(repo.path() / "c.txt", "resolved\n");
         repo.git({"add", "c.txt"});
         write_file(repo.path() / "u.txt", "untracked\n");
         return with_path(
             repo, {{"expectedState", "merge"}, {"action", "continue"}, {"skipHooks", false}});
       }},
  };
}

}  // namespace quorvanta::testing::faults
