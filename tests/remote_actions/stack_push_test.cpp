// Pushing a stack of rebased branches in one atomic push with a lease per branch.

#include <gtest/gtest.h>

#include <functional>

#include "git_command/git_command.hpp"
#include "remote_actions/remote_test_texts.hpp"
#include "remote_actions/stack_push.hpp"
#include "remote_actions/stack_repository.hpp"
#include "tool_compatibility/observations.hpp"

namespace quorvanta::remote_actions {
namespace {

using testing::kNothingToUndo;
using testing::kRemoteChangeUndoBarrier;
using testing::StackRepository;
using testing::trimmed;

constexpr std::string_view kStackChanged =
    "The stack, remote targets, or push destination changed. Review the stack push "
    "again.";

bool stacked_force_push_recorded() {
  const auto git = git_command::command();
  return git && tool_compatibility::observation("git", git->program.string(), "git_stacked_force_push");
}

Json plan_for(StackRepository& repo, const std::string& branch) {
  return repo.ok("plan_stack_push", {{"branch", branch}, {"remote", "origin"}});
}

std::vector<std::string> plan_branches(const Json& plan) {
  std::vector<std::string> names;
  for (const auto& entry : plan["branches"]) names.push_back(entry["branch"].get<std::string>());
  return names;
}

TEST(StackPush, AThreeBranchStackIsPushedAtomicallyWithALeasePerBranch) {
  StackRepository repo;
  repo.publish_and_rewrite({"a", "b", "c"});
  const auto plan = plan_for(repo, "c");
  Json branches = Json::array();
  for (const std::string name : {"a", "b", "c"}) {
    branches.push_back({{"branch", name},
                        {"head", repo.target(name)},
                        {"remoteTarget", repo.target("origin/" + name)}});
  }
  EXPECT_EQ(plan.dump(), Json({{"contractVersion", 1},
                               {"branch", "c"},
                               {"remote", "origin"},
                               {"pushUrl", repo.origin.string()},
                               {"rootBranch", "main"},
                               {"rootTarget", repo.first},
                               {"branches", branches}})
                             .dump());
  EXPECT_TRUE(repo.logged().empty());

  const auto answer = repo.ok("execute_stack_push", {{"expected", plan}});
  EXPECT_EQ(answer["contractVersion"], 1);
  std::string command =
      "git push --progress --atomic --no-follow-tags --no-mirror --recurse-submodules=no";
  for (const auto& entry : branches) {
    command += " --force-with-lease=refs/heads/" + entry["branch"].get<std::string>() + ":" +
               entry["remoteTarget"].get<std::string>();
  }
  command += " -- origin";
  for (const auto& entry : branches) {
    command += " " + entry["head"].get<std::string>() + ":refs/heads/" +
               entry["branch"].get<std::string>();
  }
  EXPECT_EQ(repo.logged(), std::vector<std::string>{command});
  for (const std::string name : {"a", "b", "c"}) {
    EXPECT_EQ(repo.origin_target(name), repo.target(name)) << name;
  }
  EXPECT_TRUE(stacked_force_push_recorded());
  EXPECT_EQ(repo.undo().error(), kRemoteChangeUndoBarrier);

  // Git moved the remote-tracking references to the pushed heads.
  const auto before = repo.state();
  EXPECT_EQ(repo.refused("execute_stack_push", {{"expected", plan}}),
            "c already matches origin/c.");
  EXPECT_EQ(repo.logged().size(), 1u);
  EXPECT_EQ(repo.state(), before);
}

TEST(StackPush, DiscoveryOrderSkipsAndRoots) {
  StackRepository repo;
  // x and y on one commit, t above them; u on x was never pushed.
  repo.publish_and_rewrite({"x"});
  repo.git({"push", "-q", "origin", "origin/x:refs/heads/y"});
  repo.git({"fetch", "-q", "origin"});
  repo.git({"branch", "y", "x"});
  repo.git({"checkout", "-q", "-B", "t", "x"});
  repo.commit("t", {{"t.txt", "1\n"}});
  repo.git({"push", "-q", "origin", "main:refs/heads/t"});
  repo.git({"fetch", "-q", "origin"});
  repo.git({"branch", "u", "x"});
  repo.git({"checkout", "-q", "main"});
  EXPECT_EQ(plan_branches(plan_for(repo, "t")), (std::vector<std::string>{"y", "x", "t"}));

  // A published branch whose tip the remote contains is the root, found at
  // the selected branch's own commit too.
  repo.git({"push", "-q", "origin", "t:refs/heads/done"});
  repo.git({"fetch", "-q", "origin"});
  repo.git({"branch", "done", "t"});
  const auto rooted = plan_for(repo, "t");
  EXPECT_EQ(rooted["rootBranch"], "done");
  EXPECT_EQ(plan_branches(rooted), std::vector<std::string>{"t"});

  // At the root's commit, an unpublished branch sorting first is dropped.
  repo.git({"branch", "-D", "done"});
  repo.git({"branch", "aaa", "main"});
  const auto unrelated = trimmed(
      repo.git({"commit-tree", "4b825dc642cb6eb9a060e54bf8d69288fbee4904", "-m", "unrelated"}));
  repo.git({"update-ref", "refs/remotes/origin/aaa", unrelated});
  const auto at_root = plan_for(repo, "t");
  EXPECT_EQ(at_root["rootBranch"], "main");
  EXPECT_EQ(plan_branches(at_root), (std::vector<std::string>{"y", "x", "t"}));

  // Branches off the first-parent line never join the stack.
  repo.git({"checkout", "-q", "-B", "side", "x"});
  repo.commit("side", {{"side.txt", "1\n"}});
  repo.git({"checkout", "-q", "main"});
  repo.git({"push", "-q", "origin", "main:refs/heads/side"});
  repo.git({"fetch", "-q", "origin"});
  EXPECT_EQ(plan_branches(plan_for(repo, "t")), (std::vector<std::string>{"y", "x", "t"}));
}

TEST(StackPush, ARemoteThatMovedSinceTheFetchUpdatesNothing) {
  StackRepository repo;
  repo.publish_and_rewrite({"a", "b", "c"});
  const auto plan = plan_for(repo, "c");
  const auto a_before = repo.origin_target("a");
  const auto c_before = repo.origin_target("c");
  // Another clone moved origin's b back to main's commit.
  const auto moved = repo.first;
  repo.git_in(repo.origin, {"update-ref", "refs/heads/b", moved});
  const auto refusal = repo.refused("execute_stack_push", {{"expected", plan}});
  EXPECT_NE(refusal.find("stale info"), std::string::npos) << refusal;
  EXPECT_EQ(repo.origin_target("a"), a_before);
  EXPECT_EQ(repo.origin_target("b"), moved);
  EXPECT_EQ(repo.origin_target("c"), c_before);
  EXPECT_EQ(repo.undo().error(), kNothingToUndo);
}

TEST(StackPush, TheReviewedPlanMustStillHold) {
  StackRepository repo;
  repo.publish_and_rewrite({"a", "b"});
  const auto plan = plan_for(repo, "b");

  // The plan may come back as an array of its values in field order.
  Json as_array = Json::array();
  for (const auto& [key, value] : plan.items()) {
    if (key != "branches") {
      as_array.push_back(value);
      continue;
    }
    Json branches = Json::array();
    for (const auto& entry : value) {
      branches.push_back(Json::array({entry["branch"], entry["head"], entry["remoteTarget"]}));
    }
    as_array.push_back(branches);
  }

  struct Case {
    std::string name;
    std::function<void(Json&)> change;
  };
  const std::vector<Case> cases = {
      {"contract version", [](Json& p) { p["contractVersion"] = 2; }},
      {"push URL", [](Json& p) { p["pushUrl"] = "elsewhere"; }},
      {"root", [](Json& p) { p["rootTarget"] = std::string(40, '0'); }},
      {"a head", [](Json& p) { p["branches"][0]["head"] = std::string(40, '0'); }},
      {"a lease", [](Json& p) { p["branches"][0]["remoteTarget"] = std::string(40, '0'); }},
      {"one branch fewer", [](Json& p) { p["branches"].erase(0); }},
  };
  for (const auto& test : cases) {
    auto changed = plan;
    test.change(changed);
    EXPECT_EQ(repo.refused("execute_stack_push", {{"expected", changed}}), kStackChanged) << test.name;
  }
  // The local branch moved after the review.
  repo.git({"checkout", "-q", "a"});
  repo.commit("later", {{"later.txt", "1\n"}});
  repo.git({"checkout", "-q", "main"});
  EXPECT_EQ(repo.refused("execute_stack_push", {{"expected", as_array}}), kStackChanged);
  EXPECT_TRUE(repo.logged().empty());

  repo.build_stack({"a", "b"}, "v2");
  ASSERT_TRUE(repo.call("execute_stack_push", {{"expected", as_array}}));
  EXPECT_EQ(repo.origin_target("b"), repo.target("b"));

  // Arguments the frame refuses before any work.
  auto short_array = as_array;
  short_array.erase(6);
  auto headless = plan;
  headless["branches"][0].erase("head");
  auto negative = plan;
  negative["contractVersion"] = -1;
  const std::string frame = "invalid args `expected` for command `execute_stack_push`: ";
  const std::vector<std::pair<Json, std::string>> refused = {
      {short_array, "invalid length 6, expected struct StackPushPlan with 7 elements"},
      {Json("plan"), "invalid type: string \"plan\", expected struct StackPushPlan"},
      {Json({{"branch", "b"}}), "missing field `contractVersion`"},
      {headless, "missing field `head`"},
      {negative, "invalid value: integer `-1`, expected u32"},
  };
  for (const auto& [argument, reason] : refused) {
    EXPECT_EQ(repo.refused("execute_stack_push", {{"expected", argument}}), frame + reason);
  }
}

TEST(StackPush, PlanningRefusals) {
  StackRepository repo;
  repo.publish_and_rewrite({"a"});
  repo.git({"branch", "never"});
  repo.git({"branch", "same", "main"});
  repo.git({"push", "-q", "origin", "same"});
  struct Case {
    std::string branch;
    std::string remote;
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {"gone", "origin", "Local branch `gone` does not exist."},
      {"never", "origin", "Fetch origin/never before pushing it with rebased ancestors."},
      {"same", "origin", "same already matches origin/same."},
      {"a..b", "origin", "invalid branch name `a..b`"},
      {"a", "upstream", "remote `upstream` is not configured"},
      {"a", " ", "remote name is required"},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(repo.refused("plan_stack_push", {{"branch", test.branch}, {"remote", test.remote}}),
              test.refusal)
        << test.branch;
  }
  // The remote name is trimmed.
  EXPECT_EQ(repo.ok("plan_stack_push", {{"branch", "a"}, {"remote", " origin "}})["remote"], "origin");

  // Push URLs: two, none, or one that reads as an option.
  const auto push_urls = "Stack pushes require exactly one push URL on the selected remote.";
  repo.git({"remote", "set-url", "--add", "--push", "origin", repo.origin.string()});
  repo.git({"remote", "set-url", "--add", "--push", "origin", repo.other.string()});
  EXPECT_EQ(repo.refused("plan_stack_push", {{"branch", "a"}, {"remote", "origin"}}), push_urls);
  repo.git({"config", "--unset-all", "remote.origin.pushurl"});
  repo.git({"config", "remote.origin.pushurl", "-oops"});
  EXPECT_EQ(repo.refused("plan_stack_push", {{"branch", "a"}, {"remote", "origin"}}), push_urls);
}

TEST(StackPush, OneHundredBranchesAreAStackAndOneMoreIsRefused) {
  for (const std::size_t count : {99u, 100u}) {
    StackRepository repo;
    repo.git({"checkout", "-q", "-b", "level"});
    const auto level = repo.commit("level", {{"level.txt", "1\n"}});
    const auto top = repo.commit("top", {{"top.txt", "1\n"}});
    repo.git({"checkout", "-q", "main"});
    // `count` published branches on one commit below the top, none contained
    // in what origin has.
    std::string updates = "create refs/heads/top " + top + "\ncreate refs/remotes/origin/top " +
                          repo.first + "\n";
    for (std::size_t index = 0; index < count; ++index) {
      const auto name = "s" + std::to_string(1000 + index);
      updates += "create refs/heads/" + name + " " + level + "\ncreate refs/remotes/origin/" + name +
                 " " + repo.first + "\n";
    }
    repo.git_with_input({"update-ref", "--stdin"}, updates);
    if (count == 99) {
      const auto plan = plan_for(repo, "top");
      EXPECT_EQ(plan["branches"].size(), 100u);
      EXPECT_EQ(plan["branches"][0]["branch"], "s1098");
      EXPECT_EQ(plan["rootBranch"], "main");
    } else {
      EXPECT_EQ(repo.refused("plan_stack_push", {{"branch", "top"}, {"remote", "origin"}}),
                "More than 100 branches were found in the stack. Push the branches "
                "individually.");
    }
  }
}

TEST(StackPush, TheHistoryWalkStopsAtFiftyThousandCommits) {
  StackRepository repo;
  repo.long_history("long", 50'001);
  repo.git({"branch", "shorter", "long^"});
  repo.git_with_input({"update-ref", "--stdin"},
                      "create refs/remotes/origin/long " + repo.first +
                          "\ncreate refs/remotes/origin/shorter " + repo.first + "\n");
  EXPECT_EQ(repo.refused("plan_stack_push", {{"branch", "long"}, {"remote", "origin"}}),
            "Stack history is invalid or exceeds the discovery limit. Push the branches "
            "individually.");
  EXPECT_EQ(repo.refused("plan_stack_push", {{"branch", "shorter"}, {"remote", "origin"}}),
            "No already-published branch was found at the stack's root. Fetch and "
            "review the base branch before pushing the stack.");
}

TEST(StackPushListing, BranchTablesAndPushUrls) {
  const std::string id(40, 'a');
  const std::string other(64, 'F');
  const auto tables = parse_stack_branch_tables(
      "refs/heads/a\t" + id + "\nrefs/heads/b\t" + id + "\nrefs/remotes/origin/a\t" + other +
          "\nrefs/remotes/originx/a\t" + id + "\nrefs/heads/a\t" + other + "\n",
      "origin");
  ASSERT_TRUE(tables);
  EXPECT_EQ(tables->local.at("a"), other);
  EXPECT_EQ(tables->remote_tracking.size(), 1u);
  EXPECT_EQ(tables->local_by_target.at(id), std::vector<std::string>{"b"});
  EXPECT_EQ(tables->local_by_target.at(other), std::vector<std::string>{"a"});

  struct Refusal {
    std::string listing;
    std::string text;
  };
  for (const auto& test : std::vector<Refusal>{
           {"refs/heads/a " + id + "\n", "Git returned an invalid branch record."},
           {"refs/heads/a\t" + id + "\n\n", "Git returned an invalid branch record."},
           {"refs/heads/a\t" + id.substr(1) + "\n", "Git returned an invalid branch target."},
           {"refs/tags/x\tnot-an-id\n", "Git returned an invalid branch target."},
       }) {
    const auto parsed = parse_stack_branch_tables(test.listing, "origin");
    ASSERT_FALSE(parsed) << test.listing;
    EXPECT_EQ(parsed.error().message(), "Git failed: " + test.text);
  }

  EXPECT_EQ(parse_stack_push_url("\nssh://host/repo\r\n\n").value(), "ssh://host/repo");
  for (const std::string listing : {"", "\n", "a\nb\n", "-u\n"}) {
    EXPECT_FALSE(parse_stack_push_url(listing)) << listing;
  }
}

TEST(StackPush, SixtyFourDigitIdsInASha256Repository) {
  StackRepository repo;
  const auto root = repo.root().path() / "sha256";
  repo.git({"init", "-q", "--object-format=sha256", "-b", "main", root.string()});
  repo.git({"init", "-q", "--bare", "--object-format=sha256", (repo.root().path() / "o256.git").string()});
  repo.git_in(root, {"remote", "add", "origin", (repo.root().path() / "o256.git").string()});
  repo.git_in(root, {"commit", "-q", "--allow-empty", "-m", "base"});
  repo.git_in(root, {"push", "-q", "origin", "main"});
  repo.git_in(root, {"checkout", "-q", "-b", "top"});
  repo.git_in(root, {"commit", "-q", "--allow-empty", "-m", "v1"});
  repo.git_in(root, {"push", "-q", "origin", "top"});
  repo.git_in(root, {"commit", "-q", "--amend", "--allow-empty", "-m", "v2"});
  testing::TestApp app;
  const auto plan = app.call("plan_stack_push", {{"path", root.string()}, {"branch", "top"}, {"remote", "origin"}});
  ASSERT_TRUE(plan) << plan.error();
  EXPECT_EQ((*plan)["rootTarget"].get<std::string>().size(), 64u);
  ASSERT_TRUE(app.call("execute_stack_push", {{"path", root.string()}, {"expected", *plan}}));
  EXPECT_EQ(trimmed(repo.git_in(repo.root().path() / "o256.git", {"rev-parse", "top"})),
            trimmed(repo.git_in(root, {"rev-parse", "top"})));
}

}  // namespace
}  // namespace quorvanta::remote_actions
