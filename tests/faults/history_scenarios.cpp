#include <stdexcept>

#include "faults/fault_scenarios.hpp"
#include "support/temp_directory.hpp"

namespace quorvanta::testing::faults {
namespace {

using states::branched;

// The same without local changes, for actions that need a clean tree.
void branched_clean(FaultRepository& repo) {
  states::history(repo);
  states::topic(repo);
}

// Four commits on main and a clean working tree, as history rewriting needs.
void clean_history(FaultRepository& repo) {
  states::history(repo);
  repo.commit("fourth", {{"e.txt", "e\n"}});
}

using Steps = std::vector<std::pair<std::string, Json>>;

}  // namespace

std::vector<FaultScenario> history_scenarios() {
  return {
      {"execute_cherry_pick", "execute_cherry_pick",
       [](FaultRepository& repo) {
         branched_clean(repo);
         return with_path(repo, {{"commit", repo.id("topic")},
                                 {"expectedHead", repo.id("HEAD")},
                                 {"mainline", nullptr}});
       }},
      {"execute_cherry_pick_selection", "execute_cherry_pick_selection",
       [](FaultRepository& repo) {
         branched_clean(repo);
         repo.git({"checkout", "-q", "topic"});
         repo.commit("topic two", {{"t2.txt", "t2\n"}});
         repo.git({"checkout", "-q", "main"});
         return with_path(repo, {{"commits", {repo.id("topic~1"), repo.id("topic")}},
                                 {"expectedHead", repo.id("HEAD")}});
       }},
      {"execute_revert", "execute_revert",
       [](FaultRepository& repo) {
         branched_clean(repo);
         return with_path(repo, {{"commit", repo.id("HEAD~1")},
                                 {"expectedHead", repo.id("HEAD")},
                                 {"mainline", nullptr}});
       }},
      allowing({"execute_reset_mixed", "execute_reset",
                [](FaultRepository& repo) {
                  branched(repo);
                  return with_path(
                      repo,
                      {{"target", "HEAD~2"}, {"expectedHead", repo.id("HEAD")}, {"mode", "mixed"}});
                }},
               {.places = {"index entry b.txt"}}),
      allowing(
          {"execute_reset_hard", "execute_reset",
           [](FaultRepository& repo) {
             branched(repo);
             return with_path(
                 repo, {{"target", "HEAD~2"}, {"expectedHead", repo.id("HEAD")}, {"mode", "hard"}});
           }},
          {.places = {"working-tree file a.txt", "working-tree file b.txt", "index entry b.txt"}}),
      {"execute_fast_forward", "execute_fast_forward",
       [](FaultRepository& repo) {
         branched_clean(repo);
         return with_path(repo, {{"target", "topic"},
                                 {"expectedHead", repo.id("HEAD")},
                                 {"expectedTarget", repo.id("topic")}});
       }},
      {"execute_rebase", "execute_rebase",
       [](FaultRepository& repo) {
         branched_clean(repo);
         repo.git({"checkout", "-q", "topic"});
         repo.git({"checkout", "-q", "main"});
         repo.commit("main moves", {{"m.txt", "m\n"}});
         repo.git({"checkout", "-q", "topic"});
         return with_path(repo, {{"target", "main"},
                                 {"expectedHead", repo.id("HEAD")},
                                 {"expectedTarget", repo.id("main")}});
       }},
      {"execute_rebase_branch", "execute_rebase_branch",
       [](FaultRepository& repo) {
         branched_clean(repo);
         repo.commit("main moves", {{"m.txt", "m\n"}});
         return with_path(repo, {{"branch", "topic"},
                                 {"target", "main"},
                                 {"expectedHead", repo.id("topic")},
                                 {"expectedTarget", repo.id("main")}});
       }},
      {"execute_rebase_selection", "execute_rebase_selection",
       [](FaultRepository& repo) {
         states::history(repo);
         states::topic(repo);
         repo.git({"checkout", "-q", "topic"});
         repo.commit("topic two", {{"t2.txt", "t2\n"}});
         repo.git({"checkout", "-q", "main"});
         repo.commit("main moves", {{"m.txt", "m\n"}});
         repo.git({"checkout", "-q", "topic"});
         return with_path(repo, {{"commits", Json::array({repo.id("HEAD")})},
                                 {"target", "main"},
                                 {"expectedHead", repo.id("HEAD")},
                                 {"expectedTarget", repo.id("main")},
                                 {"expectedBranch", "topic"}});
       }},
      {"edit_commit_message", "edit_commit_message",
       [](FaultRepository& repo) {
         clean_history(repo);
         return with_path(repo, {{"commit", repo.id("HEAD~2")},
                                 {"expectedHead", repo.id("HEAD")},
                                 {"title", "Reworded"},
                                 {"description", "new body"}});
       }},
      {"edit_commit_message_head", "edit_commit_message",
       [](FaultRepository& repo) {
         clean_history(repo);
         return with_path(repo, {{"commit", repo.id("HEAD")},
                                 {"expectedHead", repo.id("HEAD")},
                                 {"title", "Reworded"},
                                 {"description", ""}});
       }},
      {"execute_drop_commit", "execute_drop_commit",
       [](FaultRepository& repo) {
         clean_history(repo);
         return with_path(repo, {{"commit", repo.id("HEAD~1")},
                                 {"expectedHead", repo.id("HEAD")},
                                 {"expectedBase", repo.id("HEAD~2")}});
       }},
      {"execute_commit_reorder", "execute_commit_reorder",
       [](FaultRepository& repo) {
         clean_history(repo);
         const auto plan =
             repo.call("plan_commit_reorder", with_path(repo, {{"source", repo.id("HEAD")},
                                                               {"target", repo.id("HEAD~2")},
                                                               {"placement", "before"}}));
         if (!plan) throw std::runtime_error(plan.error());
         return with_path(repo, {{"source", repo.id("HEAD")},
                                 {"target", repo.id("HEAD~2")},
                                 {"placement", "before"},
                                 {"expectedHead", (*plan)["head"]},
                                 {"expectedBase", (*plan)["base"]}});
       }},
      {"execute_interactive_rebase_action", "execute_interactive_rebase_action",
       [](FaultRepository& repo) {
         clean_history(repo);
         const Json commits = Json::array({repo.id("HEAD~1")});
         const auto plan = repo.call("plan_interactive_rebase_action",
                                     with_path(repo, {{"commits", commits}, {"action", "fixup"}}));
         if (!plan) throw std::runtime_error(plan.error());
         return with_path(repo, {{"commits", commits},
                                 {"action", "fixup"},
                                 {"expectedHead", (*plan)["head"]},
                                 {"expectedBase", (*plan)["base"]}});
       }},
      {"execute_interactive_rebase_todo", "execute_interactive_rebase_todo",
       [](FaultRepository& repo) {
         clean_history(repo);
         const auto base = repo.id("HEAD~3");
         return with_path(
             repo,
             {{"base", base},
              {"expectedHead", repo.id("HEAD")},
              {"items",
               {{{"commit", repo.id("HEAD")}, {"action", "pick"}},
                {{"commit", repo.id("HEAD~2")}, {"action", "reword"}, {"message", "Reworded"}},
                {{"commit", repo.id("HEAD~1")}, {"action", "pick"}}}}});
       }},
      {"squash_commits", "squash_commits",
       [](FaultRepository& repo) {
         clean_history(repo);
         states::dirty(repo);
         return with_path(repo, {{"commits", {repo.id("HEAD~1"), repo.id("HEAD")}},
                                 {"expectedHead", repo.id("HEAD")}});
       }},
      {"begin_commit_reorder_session", "begin_commit_reorder_session",
       [](FaultRepository& repo) {
         clean_history(repo);
         return with_path(repo, {{"branch", "main"}, {"expectedTip", repo.id("HEAD")}});
       }},
      {"finish_commit_reorder_session", "finish_commit_reorder_session",
       [](FaultRepository& repo) {
         clean_history(repo);
         return with_path(repo, {{"safetyRef", "refs/quorvanta/rebase-backups/main"},
                                 {"expectedStartTip", repo.id("HEAD")}});
       },
       [](FaultRepository& repo) {
         return Steps{{"begin_commit_reorder_session",
                       with_path(repo, {{"branch", "main"}, {"expectedTip", repo.id("HEAD")}})}};
       }},
      {"cleanup_stale_interactive_rebase_plan_state", "cleanup_stale_interactive_rebase_plan_state",
       [](FaultRepository& repo) {
         clean_history(repo);
         write_file(
             repo.path() / ".git" / "quorvanta" / "rebase-reword.json",
             R"({"originalHead":")" + repo.id("HEAD") +
                 R"(","safetyRef":"refs/quorvanta/rebase-backups/main","rewordMessages":[]})");
         return with_path(repo);
       }},
  };
}

}  // namespace quorvanta::testing::faults
