/*
 * Builds the table of fault scenarios for commands that deal with a remote. Each row pairs a
 * command with a function that, when called, prepares the repository and returns the arguments of
 * a valid call. Every state starts from published(); publish_elsewhere() then moves origin ahead
 * of the local repository, and plan_of() runs the read-only query whose answer the command expects
 * back. Those queries come last, because their answers describe the state as it stands at that
 * moment.
 */
#include <functional>
#include <stdexcept>

#include "faults/fault_scenarios.hpp"
#include "support/temp_directory.hpp"

namespace quorvanta::testing::faults {
namespace {

// History pushed to origin (main tracked), local changes; `more` runs
// before the changes are made.
void published(FaultRepository& repo, const std::function<void()>& more = {}) {
  // The order matters: `more` runs after the push, so what it commits is unknown to origin unless
  // it pushes too, and before the local changes, so a checkout or an amend in it does not meet or
  // absorb them.
  states::history(repo);
  repo.add_origin();
  if (more) more();
  states::dirty(repo);
}

// A commit on origin's `branch` made from another clone.
void publish_elsewhere(FaultRepository& repo, const std::string& branch = "main") {
  const auto other = repo.other_clone().string();
  // Starting from origin/main makes the push to main a fast-forward and gives any other branch
  // exactly one commit of its own; -B also works when the clone already has the branch.
  repo.git({"-C", other, "checkout", "-q", "-B", branch, "origin/main"});
  write_file(std::filesystem::path(other) / ("remote-" + branch + ".txt"), "from elsewhere\n");
  repo.git({"-C", other, "add", "."});
  repo.git({"-C", other, "commit", "-q", "-m", "from elsewhere"});
  repo.git({"-C", other, "push", "-q", "origin", "HEAD:refs/heads/" + branch});
}

Json plan_of(FaultRepository& repo, const std::string& command, const Json& arguments) {
  const auto plan = repo.call(command, arguments);
  // Stops the set-up with the query's name and error, rather than passing on arguments built from
  // no plan.
  if (!plan) throw std::runtime_error(command + ": " + plan.error());
  return *plan;
}

}  // namespace

std::vector<FaultScenario> remote_scenarios() {
  return {
      {"add_remote", "add_remote",
       [](FaultRepository& repo) {
         published(repo);
         return with_path(repo, {{"name", "second"},
                                 {"fetchUrl", (repo.root() / "origin.git").string()},
                                 {"pushUrl", nullptr}});
       }},
      {"update_remote", "update_remote",
       [](FaultRepository& repo) {
         published(repo);
         return with_path(repo, {{"currentName", "origin"},
                                 {"name", "upstream"},
                                 {"fetchUrl", (repo.root() / "origin.git").string()},
                                 {"pushUrl", nullptr}});
       }},
      {"remove_remote", "remove_remote",
       [](FaultRepository& repo) {
         published(repo);
         return with_path(repo, {{"name", "origin"}});
       }},
      {"fetch_all_remotes", "fetch_all_remotes",
       [](FaultRepository& repo) {
         published(repo);
         // No fetch follows, so the new commit is still left for the command to download.
         publish_elsewhere(repo);
         return with_path(repo, {{"automatic", false}, {"prune", true}, {"tags", "normal"}});
       }},
      {"execute_pull", "execute_pull",
       [](FaultRepository& repo) {
         published(repo);
         publish_elsewhere(repo);
         // Brings origin/main up to the commit from elsewhere before planning, so main is one
         // behind and the plan's upstreamTarget is that new commit.
         repo.git({"fetch", "-q"});
         const auto plan = plan_of(repo, "plan_pull", with_path(repo));
         return with_path(repo, {{"expectedHead", plan["head"]},
                                 {"expectedUpstream", plan["upstream"]},
                                 {"expectedUpstreamTarget", plan["upstreamTarget"]}});
       }},
      {"execute_push", "execute_push",
       [](FaultRepository& repo) {
         // Committed after the push, so main is one ahead of origin/main and there is something to
         // push.
         published(repo, [&] { repo.commit("local", {{"l.txt", "l\n"}}); });
         const auto plan = plan_of(repo, "plan_push", with_path(repo));
         return with_path(repo, {{"expectedHead", plan["head"]},
                                 {"expectedUpstream", plan["upstream"]},
                                 {"expectedUpstreamTarget", plan["upstreamTarget"]},
                                 {"mode", "normal"}});
       }},
      {"push_branch", "push_branch",
       [](FaultRepository& repo) {
         published(repo, [&] { states::topic(repo); });
         return with_path(repo, {{"branch", "topic"}, {"remote", "origin"}});
       }},
      {"force_push_branch_with_lease", "force_push_branch_with_lease",
       [](FaultRepository& repo) {
         // Amending replaces a tip that origin already has: main and origin/main each hold one
         // commit the other lacks, and a plain push would be refused as no fast-forward.
         published(repo, [&] { repo.git({"commit", "-q", "--amend", "-m", "amended"}); });
         return with_path(repo, {{"branch", "main"}, {"remote", "origin"}});
       }},
      {"pull_branch", "pull_branch",
       [](FaultRepository& repo) {
         published(repo);
         // Unlike in execute_pull, origin/main still stands at the old tip when the command
         // starts.
         publish_elsewhere(repo);
         return with_path(repo, {{"branch", "main"}, {"remote", "origin"}});
       }},
      {"pull_local_branch", "pull_local_branch",
       [](FaultRepository& repo) {
         published(repo);
         // Created at origin/main before the other clone pushes, so after the fetch topic is one
         // commit behind its upstream, without being checked out.
         repo.git({"branch", "--track", "topic", "origin/main"});
         publish_elsewhere(repo);
         repo.git({"fetch", "-q"});
         return with_path(repo, {{"branch", "topic"}, {"expectedUpstream", "origin/main"}});
       }},
      allowing({"delete_remote_branch", "delete_remote_branch",
                [](FaultRepository& repo) {
                  published(repo);
                  // The commit on "gone" is reachable in the repository through
                  // refs/remotes/origin/gone alone, so deleting the branch loses it. The allowance
                  // covers just that: commits reachable from this reference and from no other,
                  // here the single one from elsewhere.
                  publish_elsewhere(repo, "gone");
                  repo.git({"fetch", "-q"});
                  return with_path(repo, {{"branch", "gone"}, {"remote", "origin"}});
                }},
               {.commits = {"refs/remotes/origin/gone", "--not",
                            "--exclude=refs/remotes/origin/gone", "--all"}}),
      {"execute_stack_push", "execute_stack_push",
       [](FaultRepository& repo) {
         published(repo, [&] {
           repo.git({"checkout", "-q", "-b", "stacked"});
           repo.commit("stacked", {{"s.txt", "s\n"}});
           // Pushed between the two commits, so the upstream holds "stacked" and the branch is
           // ahead by "stacked more". The return to main comes before published() makes the local
           // changes.
           repo.git({"push", "-q", "-u", "origin", "stacked"});
           repo.commit("stacked more", {{"s.txt", "s2\n"}});
           repo.git({"checkout", "-q", "main"});
         });
         const auto plan = plan_of(repo, "plan_stack_push",
                                   with_path(repo, {{"branch", "stacked"}, {"remote", "origin"}}));
         return with_path(repo, {{"expected", plan}});
       }},
      {"reconcile_upstream_tags", "reconcile_upstream_tags",
       [](FaultRepository& repo) {
         published(repo);
         // Both sides end up with a v1 that differs: the local tag stays on HEAD~1, while the
         // other clone moves its own to its HEAD and forces it onto origin.
         repo.git({"tag", "v1", "HEAD~1"});
         repo.git({"push", "-q", "origin", "v1"});
         const auto other = repo.other_clone().string();
         repo.git({"-C", other, "fetch", "-q", "--tags"});
         repo.git({"-C", other, "tag", "-f", "v1", "HEAD"});
         repo.git({"-C", other, "push", "-q", "-f", "origin", "v1"});
         const auto changed = plan_of(repo, "query_changed_upstream_tags",
                                      with_path(repo, {{"names", Json::array({"v1"})}}));
         // The index below needs at least one element, so an empty list ends the set-up with the
         // query's answer in the message.
         if (changed["plans"].empty())
           throw std::runtime_error("no changed tag: " + changed.dump());
         return with_path(repo, {{"plan", changed["plans"][0]}});
       }},
      {"push_tag", "push_tag",
       [](FaultRepository& repo) {
         published(repo);
         // An annotated tag is an object of its own, so the push has to send that object even
         // though origin already has the commit it points to.
         repo.git({"tag", "-a", "-m", "one", "v1", "HEAD~1"});
         return with_path(repo, {{"tag", "v1"}, {"remote", "origin"}});
       }},
      {"push_scoped_tags", "push_scoped_tags",
       [](FaultRepository& repo) {
         published(repo);
         // Two tags on different commits, neither of them on origin yet.
         repo.git({"tag", "v1", "HEAD~1"});
         repo.git({"tag", "v2", "HEAD"});
         return with_path(repo, {{"mode", "recent"}, {"remote", "origin"}});
       }},
      {"delete_remote_tag", "delete_remote_tag",
       [](FaultRepository& repo) {
         published(repo);
         // HEAD~1 is also part of main's history, so removing the tag from origin leaves no commit
         // unreachable and the row needs no allowed loss.
         repo.git({"tag", "v1", "HEAD~1"});
         repo.git({"push", "-q", "origin", "v1"});
         return with_path(repo, {{"tag", "v1"}, {"remote", "origin"}});
       }},
      {"push_tags_on_commit", "push_tags_on_commit",
       [](FaultRepository& repo) {
         published(repo);
         // One lightweight and one annotated tag on the same commit, both made before the query so
         // that its answer covers them.
         repo.git({"tag", "v1", "HEAD"});
         repo.git({"tag", "-a", "-m", "two", "v2", "HEAD"});
         const auto expected =
             plan_of(repo, "query_tags_on_commit", with_path(repo, {{"commit", repo.id("HEAD")}}));
         return with_path(repo, {{"expected", expected}, {"remote", "origin"}});
       }},
      {"push_workflow_branch", "push_workflow_branch",
       [](FaultRepository& repo) {
         published(repo, [&] { states::topic(repo); });
         // The expected head is topic's own tip, not that of the branch checked out.
         return with_path(
             repo, {{"branch", "topic"}, {"remote", "origin"}, {"expectedHead", repo.id("topic")}});
       }},
  };
}

}  // namespace quorvanta::testing::faults
