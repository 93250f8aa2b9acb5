/*
 * Exercises dropping a commit and moving one next to another, from the plan through execution to
 * undo and redo. A plan reports the head and base it was made for, and execution takes them back
 * as expectedHead and expectedBase, so a changed history is refused. The inherited fixture
 * supplies the repository and its named commits. Tests compare whole repository states, subjects
 * and ids, and cover refusals, a conflict and a move that changes nothing.
 */
#include <gtest/gtest.h>

#include "rewrite_history.hpp"

namespace quorvanta::history_actions {
namespace {

using testing::write_file;

class DropAndReorder : public ::testing::Test, public testing::RewriteHistory {};

// Keeps the plan's own order, which is oldest first, so it can be compared with a written list.
std::vector<std::string> plan_subjects(const Json& plan) {
  std::vector<std::string> result;
  for (const auto& commit : plan["commits"]) result.push_back(commit["subject"]);
  return result;
}

TEST_F(DropAndReorder, DropRefusals) {
  // Dropping answers with the reorder wording when the commit does not have exactly one parent.
  const auto one_parent = "commit reordering requires commits with one parent";
  const auto drop = [](const std::string& commit, const std::string& head,
                       const std::string& base) {
    return Json{{"commit", commit}, {"expectedHead", head}, {"expectedBase", base}};
  };
  // The cases build on each other: the untracked file written for one is still there for the next.
  // With both a stale head and that file present the history message wins, which fixes the order
  // of the checks.
  expect_refusals({
      {"root", {}, "plan_drop_commit", {{"commit", base}}, one_parent},
      {"merge", {}, "plan_drop_commit", {{"commit", m}}, one_parent},
      {"merge in the range", {}, "plan_drop_commit", {{"commit", b}},
       "dropping commits does not support merge commits yet"},
      {"second-parent-only commit", {}, "plan_drop_commit", {{"commit", s}},
       "the commit is not on the current branch"},
      {"stale head", {}, "execute_drop_commit", drop(c, c, m),
       "repository history changed; review the drop action again"},
      {"stale base", {}, "execute_drop_commit", drop(c, d, b),
       "repository history changed; review the drop action again"},
      {"untracked file, after the history checks",
       [&] { write_file(repo.path() / "new.txt", "n\n"); }, "execute_drop_commit", drop(c, c, m),
       "repository history changed; review the drop action again"},
      {"untracked file", {}, "execute_drop_commit", drop(c, d, m),
       "dropping a commit requires a clean working tree"},
      {"detached HEAD",
       [&] {
         // Removing the file left by the earlier cases makes the tree clean again, so the detached
         // HEAD is the reason for the refusal.
         std::filesystem::remove(repo.path() / "new.txt");
         repo.git({"checkout", "-q", "--detach"});
       },
       "plan_drop_commit", {{"commit", c}},
       "dropping a commit requires a checked out branch"},
  });
}

TEST_F(DropAndReorder, DropAnOlderCommitAndHeadWithUndo) {
  // The commit is given by nine characters of its id, and the plan answers with the full id.
  const auto plan = repo.answer("plan_drop_commit", {{"commit", c.substr(0, 9)}});
  EXPECT_EQ(plan, (Json{{"contractVersion", 1},
                        {"commit", c},
                        {"subject", "C"},
                        {"head", d},
                        {"base", m},
                        {"commits", Json::array({{{"id", c}, {"subject", "C"}},
                                                 {{"id", d}, {"subject", "D"}}})},
                        {"dirtyPaths", Json::array()}}));
  const auto before = repo.state();
  const auto dropped = repo.answer(
      "execute_drop_commit", {{"commit", c.substr(0, 9)}, {"expectedHead", d}, {"expectedBase", m}});
  EXPECT_EQ(dropped["repository"]["repositoryState"], "clean");
  // The commit that followed the dropped one is replayed on the base, so it keeps its subject but
  // gets a new id, and the answer names the new branch tip.
  EXPECT_EQ(dropped["commit"], repo.id("main"));
  EXPECT_EQ(subjects(), (std::vector<std::string>{"base", "A", "B", "M", "D"}));
  EXPECT_EQ(repo.id("HEAD~1"), m);
  EXPECT_FALSE(std::filesystem::exists(repo.path() / "c.txt"));
  // A branch outside the rewritten range keeps its commit.
  EXPECT_EQ(repo.id("side"), s);

  const auto after = repo.state();
  const auto undone = repo.undo();
  ASSERT_TRUE(undone) << undone.error();
  EXPECT_EQ((*undone)["message"], "Undid Drop commit C.");
  EXPECT_EQ(repo.state(), before);
  ASSERT_TRUE(repo.redo());
  EXPECT_EQ(repo.state(), after);
  // Restores the original history, since the next drop expects the original head.
  ASSERT_TRUE(repo.undo());

  // With the head dropped there is nothing to replay, so the branch simply ends at the existing
  // parent, which is also the expected base.
  const auto head = repo.answer("execute_drop_commit",
                                {{"commit", "HEAD"}, {"expectedHead", d}, {"expectedBase", c}});
  EXPECT_EQ(head["commit"], c);
  EXPECT_EQ(repo.id("main"), c);
}

TEST_F(DropAndReorder, ALaterConflictPausesWithoutUndo) {
  // This commit edits c.txt, the file that disappears with the dropped commit, so replaying it
  // must conflict.
  const auto e = repo.commit("E", {{"c.txt", "C\nE\n"}});
  const auto result = repo.answer("execute_drop_commit",
                                  {{"commit", c}, {"expectedHead", e}, {"expectedBase", m}});
  // A conflict still counts as a successful answer: answer() would throw on an error. The paused
  // rebase shows in the repository state and in Git's output.
  EXPECT_EQ(result["repository"]["repositoryState"], "rebase");
  EXPECT_NE(result["output"].get<std::string>().find("CONFLICT"), std::string::npos);
  EXPECT_FALSE(repo.undo());
  // While the rebase is paused even planning is refused.
  EXPECT_EQ(repo.refusal("plan_drop_commit", {{"commit", d}}),
            "finish or abort the current Git operation before changing history");
}

TEST_F(DropAndReorder, Placements) {
  const auto e = repo.commit("E", {{"e.txt", "E\n"}});
  // The placement follows a newest-first listing, while order is oldest first. From C, D, E,
  // putting the first commit "before" the last makes it the newest, giving D, E, C; putting it
  // "after" gives D, C, E.
  struct Case {
    std::string source, target, placement;
    std::vector<std::string> order;  // the commits after M, oldest first
  };
  // The no-op placement comes first, while the undo journal is still empty.
  const Case cases[] = {
      {d, c, "before", {"C", "D", "E"}},
      {c, e, "before", {"D", "E", "C"}},
      {c, e, "after", {"D", "C", "E"}},
      {e, c, "before", {"C", "E", "D"}},
      {e, c, "after", {"E", "C", "D"}},
  };
  const auto before = repo.state();
  bool first = true;
  for (const auto& placed : cases) {
    SCOPED_TRACE(placed.placement + " " + placed.order.front() + placed.order[1]);
    Json arguments{{"source", placed.source}, {"target", placed.target},
                   {"placement", placed.placement}};
    const auto plan = repo.answer("plan_commit_reorder", arguments);
    EXPECT_EQ(plan["base"], m);
    EXPECT_EQ(plan_subjects(plan), placed.order);
    // The arguments that were planned are reused for execution, with the head and base added as
    // guards.
    arguments["expectedHead"] = e;
    arguments["expectedBase"] = m;
    const auto result = repo.answer("execute_commit_reorder", arguments);
    EXPECT_EQ(result["commit"], repo.id("main"));
    auto expected = std::vector<std::string>{"base", "A", "B", "M"};
    expected.insert(expected.end(), placed.order.begin(), placed.order.end());
    EXPECT_EQ(subjects(), expected);
    // The first case asks for the order that already exists, so the branch must keep its very
    // commit id. Undo can only be shown to fail here because no earlier action has been recorded.
    if (first) {
      EXPECT_EQ(repo.id("main"), e);
      EXPECT_FALSE(repo.undo());  // a no-op records nothing
      first = false;
    } else {
      const auto undone = repo.undo();
      ASSERT_TRUE(undone) << undone.error();
      EXPECT_EQ((*undone)["message"], "Undid Reorder commits.");
      EXPECT_EQ(repo.state(), before);
      ASSERT_TRUE(repo.redo());
      EXPECT_EQ(subjects(), expected);
      // Each case expects the same head id, so the original commits have to be back before the
      // next one runs.
      ASSERT_TRUE(repo.undo());
    }
  }
}

TEST_F(DropAndReorder, ReorderRefusals) {
  const auto reorder = [](const std::string& source, const std::string& target) {
    return Json{{"source", source}, {"target", target}, {"placement", "before"}};
  };
  // Only the expected head is out of date here; the base is the same as in the valid arguments
  // below.
  auto stale = reorder(d, c);
  stale["expectedHead"] = c;
  stale["expectedBase"] = m;
  auto current = reorder(d, c);
  current["expectedHead"] = d;
  current["expectedBase"] = m;
  // As with the drop refusals, later cases inherit the state of earlier ones. The first names one
  // commit both by id and as HEAD~1, so the comparison must be made on resolved commits, not on
  // the text given.
  expect_refusals({
      {"same commit", {}, "plan_commit_reorder", reorder(c, "HEAD~1"),
       "drag a commit onto an adjacent commit"},
      {"root", {}, "plan_commit_reorder", reorder(a, base),
       "commit reordering requires commits with one parent"},
      {"merge in the range", {}, "plan_commit_reorder", reorder(b, c),
       "commit reordering does not support merge commits yet"},
      {"second-parent-only source", {}, "plan_commit_reorder", reorder(s, base),
       "the dragged commit is not on the current branch"},
      {"second-parent-only target", {}, "plan_commit_reorder", reorder(c, s),
       "the target commit is not on the current branch"},
      {"unknown placement", {}, "plan_commit_reorder",
       {{"source", c}, {"target", d}, {"placement", "above"}},
       "invalid args `placement` for command `plan_commit_reorder`: unknown variant `above`, "
       "expected one of `before`, `after`"},
      {"stale head", {}, "execute_commit_reorder", stale,
       "repository history changed; review the commit reorder again"},
      {"untracked file", [&] { write_file(repo.path() / "new.txt", "n\n"); },
       "execute_commit_reorder", current,
       "commit reordering requires a clean working tree"},
      {"detached HEAD",
       [&] {
         // Clears the file from the previous case so that the tree is clean when HEAD is detached.
         std::filesystem::remove(repo.path() / "new.txt");
         repo.git({"checkout", "-q", "--detach"});
       },
       "plan_commit_reorder", reorder(d, c),
       "commit reordering requires a checked out branch"},
  });
}

}  // namespace
}  // namespace quorvanta::history_actions
