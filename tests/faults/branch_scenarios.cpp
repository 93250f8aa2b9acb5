/*
 * Lists the crash scenarios for branch, merge and tag commands. Each entry pairs a command with a
 * preparation function that first builds the repository state and then returns the JSON arguments
 * for it. The order matters inside a preparation, because ids passed as expected values are
 * resolved from the repository as it stands at that moment, and a later change to the ref would
 * make them stale.
 */
#include "faults/fault_scenarios.hpp"

#include <stdexcept>

#include "support/temp_directory.hpp"

namespace quorvanta::testing::faults {
namespace {

using states::branched;

// Main and "topic" apart by a commit each, nothing changed locally.
void diverged(FaultRepository& repo) {
  states::history(repo);
  states::topic(repo);
  // Committed after topic exists, so main gains a commit that topic lacks and a merge between them
  // cannot fast-forward.
  repo.commit("main moves", {{"m.txt", "m\n"}});
}

}  // namespace

std::vector<FaultScenario> branch_scenarios() {
  return {
      {"create_branch", "create_branch",
       [](FaultRepository& repo) {
         branched(repo);
         return with_path(repo, {{"branch", "created"}, {"startPoint", "HEAD~1"}});
       }},
      {"reset_existing_branch", "reset_existing_branch",
       [](FaultRepository& repo) {
         branched(repo);
         return with_path(repo, {{"branch", "topic"}, {"startPoint", "main"}});
       }},
      {"rename_branch", "rename_branch",
       [](FaultRepository& repo) {
         branched(repo);
         return with_path(repo, {{"branch", "topic"},
                                 {"newBranch", "renamed"},
                                 {"expectedTarget", repo.id("topic")}});
       }},
      {"delete_branch", "delete_branch",
       [](FaultRepository& repo) {
         branched(repo);
         return with_path(repo, {{"branch", "topic"},
                                 {"expectedTarget", repo.id("topic")},
                                 {"force", true}});
       }},
      {"delete_branch_and_worktree", "delete_branch_and_worktree",
       [](FaultRepository& repo) {
         branched(repo);
         const auto worktree = (repo.root() / "wt").string();
         // Git refuses to delete a branch that a worktree has checked out, so the command has a
         // worktree to deal with as well as the branch.
         repo.git({"worktree", "add", "-q", worktree, "topic"});
         return with_path(repo, {{"branch", "topic"},
                                 {"expectedTarget", repo.id("topic")},
                                 {"expectedWorktree", worktree},
                                 {"force", true}});
       }},
      {"change_branch_upstream", "change_branch_upstream",
       [](FaultRepository& repo) {
         branched(repo);
         // The push in add_origin is what creates origin/main, the ref named as upstream below.
         repo.add_origin();
         return with_path(repo, {{"branch", "topic"},
                                 {"upstream", "origin/main"},
                                 {"expectedTarget", repo.id("topic")}});
       }},
      {"execute_branch_checkout", "execute_branch_checkout",
       [](FaultRepository& repo) {
         branched(repo);
         return with_path(repo, {{"branch", "topic"}, {"remote", nullptr}, {"mode", "checkout"}});
       }},
      {"execute_commit_checkout", "execute_commit_checkout",
       [](FaultRepository& repo) {
         branched(repo);
         // The parent is passed as a full id, which still names the same commit after a checkout
         // has moved HEAD.
         return with_path(repo, {{"commit", repo.id("HEAD~1")}});
       }},
      {"execute_branch_upstream_reset", "execute_branch_upstream_reset",
       [](FaultRepository& repo) {
         branched(repo);
         repo.add_origin();
         // Needs add_origin first, because Git rejects an upstream whose ref does not exist.
         repo.git({"branch", "--set-upstream-to=origin/main", "topic"});
         const auto plan = repo.call("plan_branch_upstream_reset",
                                     with_path(repo, {{"branch", "topic"}, {"upstream", "origin/main"}}));
         // A failed plan ends the preparation here, since there would be nothing to hand to the
         // command under test.
         if (!plan) throw std::runtime_error(plan.error());
         return with_path(repo, {{"plan", *plan}});
       }},
      {"execute_merge", "execute_merge",
       [](FaultRepository& repo) {
         diverged(repo);
         return with_path(repo, {{"target", "topic"},
                                 {"sourceName", "topic"},
                                 {"expectedHead", repo.id("HEAD")},
                                 {"expectedTarget", repo.id("topic")},
                                 {"mode", "noFastForward"}});
       }},
      {"execute_merge_into_branch", "execute_merge_into_branch",
       [](FaultRepository& repo) {
         diverged(repo);
         // The expected head is the tip of the destination, topic, and not the checked-out HEAD as
         // in execute_merge above.
         return with_path(repo, {{"destination", "topic"},
                                 {"source", "main"},
                                 {"expectedHead", repo.id("topic")},
                                 {"expectedTarget", repo.id("main")},
                                 {"mode", "default"}});
       }},
      {"create_tag", "create_tag",
       [](FaultRepository& repo) {
         branched(repo);
         return with_path(repo, {{"tag", "v2"}, {"target", "HEAD~1"}});
       }},
      {"rename_tag", "rename_tag",
       [](FaultRepository& repo) {
         branched(repo);
         // The -a flag makes a tag object, so the id of v1 below is that object's and not the
         // commit's.
         repo.git({"tag", "-a", "-m", "one", "v1", "HEAD~1"});
         return with_path(repo, {{"tag", "v1"}, {"newTag", "v1.0"}, {"expectedTarget", repo.id("v1")}});
       }},
      {"delete_tag", "delete_tag",
       [](FaultRepository& repo) {
         branched(repo);
         // Without -a or -m the tag is a plain ref to the commit, with no object of its own.
         repo.git({"tag", "v1", "HEAD~1"});
         return with_path(repo, {{"tag", "v1"}});
       }},
  };
}

}  // namespace quorvanta::testing::faults
