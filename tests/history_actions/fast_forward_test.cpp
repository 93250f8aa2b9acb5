/*
 * Tests moving the checked-out branch forward to a descendant commit, both the plan that says
 * whether this is possible and the execution that does it. The fixture gives main one commit, a
 * branch two commits ahead and a branch with unrelated history. Execution gets the planned head
 * and target back and must refuse if either no longer matches. Success is followed through the
 * operation log, undo and redo, and refusals must leave the repository as it was.
 */
#include <gtest/gtest.h>

#include <functional>

#include "history_repository.hpp"

namespace quorvanta::history_actions {
namespace {

using testing::HistoryRepository;
using testing::write_file;

// main: base; "ahead" two commits further; "diverged" a history of its own.
class FastForward : public ::testing::Test {
 protected:
  void SetUp() override {
    base = repo.commit("base", {{"a.txt", "one\n"}});
    repo.git({"checkout", "-q", "--orphan", "diverged"});
    // An orphan checkout keeps the files and index of the old branch. Clearing them leaves d.txt
    // as the only file in the unrelated history.
    repo.git({"rm", "-q", "-rf", "."});
    diverged = repo.commit("elsewhere", {{"d.txt", "d\n"}});
    repo.git({"checkout", "-q", "-b", "ahead", "main"});
    first = repo.commit("first ahead", {{"a.txt", "one\ntwo\n"}});
    second = repo.commit("second ahead", {{"b.txt", "b\nb\n"}});
    // The tests expect to start on main at the base commit, with the two newer commits only on
    // ahead.
    repo.git({"checkout", "-q", "main"});
  }

  HistoryRepository repo;
  std::string base, diverged, first, second;
};

TEST_F(FastForward, PlansTellWhetherTheBranchCanMove) {
  struct Case {
    std::string target;
    std::string expected_target;
    bool possible;
  };
  // HEAD is not possible because the branch is already there, and diverged because it does not
  // contain the base commit.
  const Case cases[] = {
      {"HEAD", base, false},
      {"diverged", diverged, false},
      {"ahead", second, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const auto plan = repo.answer("plan_fast_forward", {{"target", c.target}});
    EXPECT_EQ(plan["target"], c.expected_target);
    EXPECT_EQ(plan["head"], base);
    EXPECT_EQ(plan["branch"], "main");
    EXPECT_EQ(plan["fastForwardPossible"], c.possible);
    // An impossible move is still a successful plan: it names the target but lists no commits,
    // files or line counts.
    if (!c.possible) {
      EXPECT_EQ(plan["commits"], Json::array());
      EXPECT_EQ(plan["files"], Json::array());
      EXPECT_EQ(plan["additions"], 0);
      EXPECT_EQ(plan["deletions"], 0);
    }
  }
  const auto plan = repo.answer("plan_fast_forward", {{"target", "ahead"}});
  EXPECT_EQ(plan["subject"], "second ahead");
  EXPECT_EQ(plan["commits"], Json::parse(R"([{"id":")" + first + R"(","subject":"first ahead"},)" +
                                         R"({"id":")" + second + R"(","subject":"second ahead"}])"));
  ASSERT_EQ(plan["files"].size(), 2u);
  EXPECT_EQ(plan["files"][0]["path"], "a.txt");
  EXPECT_EQ(plan["files"][1]["path"], "b.txt");
  // One line added to a.txt and two in the new b.txt make 3.
  EXPECT_EQ(plan["additions"], 3);
  EXPECT_EQ(plan["deletions"], 0);

  // A target behind HEAD cannot be reached by moving forward either.
  repo.git({"reset", "-q", "--hard", second});
  EXPECT_EQ(repo.answer("plan_fast_forward", {{"target", base}})["fastForwardPossible"], false);
}

TEST_F(FastForward, ExecuteMovesTheBranchAndRoundTripsThroughUndo) {
  const auto before = repo.state();
  const auto result = repo.answer(
      "execute_fast_forward",
      {{"target", "ahead"}, {"expectedHead", base}, {"expectedTarget", second}});
  EXPECT_EQ(result["commit"], second);
  EXPECT_EQ(result["repository"]["head"]["commit"], second);
  EXPECT_EQ(repo.id("main"), second);
  const auto after = repo.state();
  const auto log = repo.operation_log();
  ASSERT_EQ(log.size(), 1u);
  // The target was given as a branch name, but the logged command carries the commit id it
  // resolved to.
  EXPECT_EQ(log[0]["command"], "git merge --ff-only " + second);

  const auto undone = repo.undo();
  ASSERT_TRUE(undone) << undone.error();
  EXPECT_EQ((*undone)["message"], "Undid Fast-forward main.");
  EXPECT_EQ(repo.state(), before);
  const auto redone = repo.redo();
  ASSERT_TRUE(redone) << redone.error();
  EXPECT_EQ((*redone)["message"], "Redid Fast-forward main.");
  EXPECT_EQ(repo.state(), after);
}

TEST_F(FastForward, RefusalsChangeNothing) {
  const Json ahead = {{"target", "ahead"}, {"expectedHead", base}, {"expectedTarget", second}};
  // Works on a copy, so a case replaces only the keys it names and the shared arguments stay valid
  // for the others.
  auto with = [&](Json changes) {
    Json arguments = ahead;
    arguments.update(changes);
    return arguments;
  };
  struct Case {
    std::string name;
    std::function<void()> prepare;
    Json arguments;
    std::string expected;
  };
  // All cases share one repository and their changes add up. The untracked file case uses a target
  // that could not be reached anyway, so the clean tree check must come first; that file is still
  // present when HEAD is detached, so the branch check comes earlier still. An abbreviated
  // expected target is refused even though it names the right commit.
  const Case cases[] = {
      {"stale expected head", [] {}, with({{"expectedHead", diverged}}),
       "HEAD changed; review the fast-forward action again"},
      {"abbreviated expected target", [] {}, with({{"expectedTarget", second.substr(0, 7)}}),
       "repository history changed; review the fast-forward action again"},
      {"target name moved since planning", [&] { repo.git({"branch", "-f", "ahead", first}); },
       ahead, "repository history changed; review the fast-forward action again"},
      {"diverged target",
       [] {},
       {{"target", "diverged"}, {"expectedHead", base}, {"expectedTarget", diverged}},
       "main cannot fast-forward to the selected commit"},
      {"target equal to HEAD", [] {},
       {{"target", "main"}, {"expectedHead", base}, {"expectedTarget", base}},
       "main cannot fast-forward to the selected commit"},
      {"an untracked file", [&] { write_file(repo.path() / "new.txt", "x\n"); },
       {{"target", "diverged"}, {"expectedHead", base}, {"expectedTarget", diverged}},
       "fast-forward requires a clean working tree"},
      {"detached HEAD", [&] { repo.git({"checkout", "-q", "--detach"}); },
       {{"target", second}, {"expectedHead", base}, {"expectedTarget", second}},
       "fast-forward requires a checked-out branch"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    // Taken after the preparation, so the comparison covers only what the refused command did.
    const auto before = repo.state();
    EXPECT_EQ(repo.refusal("execute_fast_forward", c.arguments), c.expected);
    EXPECT_EQ(repo.state(), before);
  }
  // Refused actions leave no entry in the log either.
  EXPECT_EQ(repo.operation_log(), Json::array());
  EXPECT_EQ(repo.refusal("plan_fast_forward", {{"target", second}}),
            "fast-forward requires a checked-out branch");
}

// With no commit yet the two commands fail differently: planning has its own message, while
// execution passes on Git's error.
TEST(FastForwardRepository, AnUnbornBranchIsRefused) {
  HistoryRepository repo;
  EXPECT_EQ(repo.refusal("plan_fast_forward", {{"target", "HEAD"}}),
            "fast-forward requires a checked-out branch with a commit");
  EXPECT_EQ(repo.refusal("execute_fast_forward",
                         {{"target", "HEAD"}, {"expectedHead", ""}, {"expectedTarget", ""}}),
            "Git failed: fatal: Needed a single revision");
}

}  // namespace
}  // namespace quorvanta::history_actions
