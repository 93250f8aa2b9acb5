#include <gtest/gtest.h>

#include "rewrite_history.hpp"


namespace quorvanta::history_actions {
namespace {

using testing::HistoryRepository;
using testing::write_file;

Json item(const std::string& commit, const std::string& action, Json message = nullptr) {
  return Json{{"commit", commit}, {"action", action}, {"message", std::move(message)}};
}

std::string message_of(const HistoryRepository& repo, const std::string& revision) {
  return repo.git({"log", "-1", "--format=%B", revision});
}

// main: base - A - B - C - D (HEAD), each commit with its own file.
class RebaseTodo : public ::testing::Test {
 protected:
  // Separate files let the commits be reordered or dropped without conflict. trunk at A is the
  // branch point the plan finds by itself, leaving B, C and D as the range.
  void SetUp() override {
    base = repo.commit("base", {{"base.txt", "base\n"}});
    a = repo.commit("A", {{"a.txt", "A\n"}});
    b = repo.commit("B", {{"b.txt", "B\n"}});
    c = repo.commit("C", {{"c.txt", "C\n"}});
    d = repo.commit("D", {{"d.txt", "D\n"}});
    repo.git({"branch", "trunk", a});
  }

  // expectedHead is fixed to D, so this works for the first rewrite in a test; once HEAD has
  // moved, a second call would be stale.
  Json execute(Json items, const std::string& from = "") {
    return repo.answer("execute_interactive_rebase_todo",
                       {{"base", from.empty() ? a : from}, {"expectedHead", d}, {"items", items}});
  }

  HistoryRepository repo;
  std::string base, a, b, c, d;
};

TEST_F(RebaseTodo, PlanChoosesTheBaseAndListsTheRange) {
  const auto plan = repo.answer("plan_interactive_rebase_todo");
  EXPECT_EQ(plan["base"], a);
  EXPECT_EQ(plan["head"], d);
  EXPECT_EQ(plan["baseCandidates"],
            Json::array({{{"name", "trunk"}, {"commit", a}, {"commitCount", 3}}}));
  EXPECT_EQ(plan["commits"], Json::array({{{"id", b}, {"subject", "B"}},
                                          {{"id", c}, {"subject", "C"}},
                                          {{"id", d}, {"subject", "D"}}}));
  EXPECT_EQ(plan["dirtyPaths"], Json::array());

  // HEAD~2 is B, which no candidate covers, so it is added under its own name with C and D above
  // it. Choosing trunk adds no second entry for the same commit.
  const auto picked = repo.answer("plan_interactive_rebase_todo", {{"base", "HEAD~2"}});
  EXPECT_EQ(picked["base"], b);
  EXPECT_EQ(picked["baseCandidates"],
            Json::array({{{"name", "trunk"}, {"commit", a}, {"commitCount", 3}},
                         {{"name", "Selected base"}, {"commit", b}, {"commitCount", 2}}}));
  EXPECT_EQ(repo.answer("plan_interactive_rebase_todo", {{"base", "trunk"}})["baseCandidates"]
                .size(),
            1u);
}

TEST_F(RebaseTodo, ReorderedPicksAndRewordsWithUndo) {
  const auto before = repo.state();
  // Item order becomes history order, oldest first, so D, B, C end up at HEAD~2, HEAD~1 and HEAD.
  // The reword loses the blanks after body, and the text given with a pick is ignored.
  const auto result = execute(Json::array({item(d, "pick"), item(b, "reword", "B again\n\nbody  \n"),
                                           item(c, "pick", "a pick keeps its own message")}));
  EXPECT_EQ(result["repository"]["repositoryState"], "clean");
  EXPECT_EQ(message_of(repo, "HEAD~2"), "D\n\n");
  EXPECT_EQ(message_of(repo, "HEAD~1"), "B again\n\nbody\n\n");
  EXPECT_EQ(message_of(repo, "HEAD"), "C\n\n");
  EXPECT_EQ(repo.id("HEAD~3"), a);
  EXPECT_EQ(repo.git({"for-each-ref", "refs/quorvanta/"}), "");
  const auto after = repo.state();
  const auto undone = repo.undo();
  ASSERT_TRUE(undone) << undone.error();
  EXPECT_EQ((*undone)["message"], "Undid Apply interactive rebase plan.");
  EXPECT_EQ(repo.state(), before);
  ASSERT_TRUE(repo.redo());
  EXPECT_EQ(repo.state(), after);
}

TEST_F(RebaseTodo, SquashAndRewordInOneTodo) {
  const auto tree = repo.id("HEAD^{tree}");
  // The squash keeps the combined message Git proposes.
  execute(Json::array({item(b, "reword", "B reworded"), item(c, "squash"), item(d, "drop")}));
  // B and C become one commit and D is dropped, so one commit is left above A.
  EXPECT_EQ(repo.git({"rev-list", "--count", a + "..HEAD"}), "1\n");
  const auto message = message_of(repo, "HEAD");
  // The squash builds on the reworded text, not on B's old message.
  EXPECT_TRUE(message.starts_with("B reworded\n")) << message;
  EXPECT_NE(message.find("\nC\n"), std::string::npos) << message;
  EXPECT_FALSE(std::filesystem::exists(repo.path() / "d.txt"));
  EXPECT_NE(repo.id("HEAD^{tree}"), tree);
  EXPECT_EQ(repo.git({"ls-tree", "--name-only", "HEAD"}), "a.txt\nb.txt\nbase.txt\nc.txt\n");
}

TEST_F(RebaseTodo, Refusals) {
  const auto run = [&](Json items, const std::string& head) {
    return Json{{"base", a}, {"expectedHead", head}, {"items", std::move(items)}};
  };
  const auto todo = [&](Json first, Json second, Json third) {
    return Json::array({std::move(first), std::move(second), std::move(third)});
  };
  const auto picks = todo(item(b, "pick"), item(c, "pick"), item(d, "pick"));
  const auto unmatched = "the interactive rebase plan no longer matches the branch range";
  const auto folds = "the first commit cannot be squashed or fixed up";
  const auto blank = "reworded commits require a commit message";
  // Makes a child of A without moving a branch: the commit exists but HEAD does not descend from
  // it. The output ends in a newline, which substr(0, 40) cuts off.
  const auto off_branch = repo.git({"commit-tree", a + "^{tree}", "-p", a, "-m", "off"});
  // picks is a valid list, so its rows fail for other reasons: with head C the history message
  // comes even when new.txt is there, and with head D the untracked file is reported. After a drop
  // the squash has no earlier commit in the range left to fold into. A no-break space counts as
  // blank in a reword message.
  testing::expect_refusals(
      repo,
      {
          {"base that is not an ancestor", {}, "plan_interactive_rebase_todo",
           {{"base", off_branch.substr(0, 40)}},
           "the selected rebase base is not an ancestor of HEAD"},
          {"base that is HEAD", {}, "plan_interactive_rebase_todo", {{"base", "main"}},
           "there are no commits to include in the rebase plan"},
          {"stale head", {}, "execute_interactive_rebase_todo", run(picks, c),
           "repository history changed; review the interactive rebase plan again"},
          {"a commit twice and one missing", {}, "execute_interactive_rebase_todo",
           run(todo(item(b, "pick"), item(b, "pick"), item(d, "pick")), d), unmatched},
          {"an abbreviated id", {}, "execute_interactive_rebase_todo",
           run(todo(item(b.substr(0, 7), "pick"), item(c, "pick"), item(d, "pick")), d), unmatched},
          {"a commit left out", {}, "execute_interactive_rebase_todo",
           run(Json::array({item(b, "pick"), item(c, "pick")}), d), unmatched},
          {"first item fixup", {}, "execute_interactive_rebase_todo",
           run(todo(item(c, "fixup"), item(b, "pick"), item(d, "pick")), d), folds},
          // Git would refuse this squash too, yet keep its rebase directory.
          {"drop then squash", {}, "execute_interactive_rebase_todo",
           run(todo(item(b, "drop"), item(c, "squash"), item(d, "pick")), d), folds},
          {"blank reword message", {}, "execute_interactive_rebase_todo",
           run(todo(item(b, "pick"), item(c, "reword", " \n\t\u00a0"), item(d, "pick")), d), blank},
          {"reword without a message", {}, "execute_interactive_rebase_todo",
           run(todo(item(b, "pick"), item(c, "pick"), item(d, "reword")), d), blank},
          {"untracked file, after the history checks",
           [&] { write_file(repo.path() / "new.txt", "n\n"); }, "execute_interactive_rebase_todo",
           run(picks, c),
           "repository history changed; review the interactive rebase plan again"},
          {"untracked file", {}, "execute_interactive_rebase_todo", run(picks, d),
           "interactive rebase requires a clean working tree"},
          {"detached HEAD",
           [&] {
             std::filesystem::remove(repo.path() / "new.txt");
             repo.git({"checkout", "-q", "--detach"});
           },
           "plan_interactive_rebase_todo", Json::object(),
           "interactive rebase requires a checked out branch"},
          {"no branch point",
           [&] {
             // Returns from the detached HEAD of the row before, then removes trunk, the other
             // branch a base could be derived from.
             repo.git({"checkout", "-q", "main"});
             repo.git({"branch", "-D", "trunk"});
           },
           "plan_interactive_rebase_todo", Json::object(),
           "no branch point could be found for this interactive rebase"},
      });

  // The history above is linear, so the merge row needs another repository, in which M lies above
  // A.
  testing::RewriteHistory merged;
  merged.expect_refusals({{"merge in the range", {}, "plan_interactive_rebase_todo",
                           {{"base", merged.a}},
                           "interactive rebase plans do not support merge commits yet"}});
}

TEST_F(RebaseTodo, MalformedItemsAreRefusedBeforeAnyGitRun) {
  repo.log_git_runs();
  const auto text = repo.refusal(
      "execute_interactive_rebase_todo",
      {{"base", a}, {"expectedHead", d}, {"items", Json::array({item(b, "p")})}});
  EXPECT_TRUE(text.starts_with("invalid args `items` for command `execute_interactive_rebase_todo`: "))
      << text;
  EXPECT_NE(text.find("unknown variant `p`"), std::string::npos) << text;
  // Git runs are logged from the log_git_runs call on, so the empty list shows that the items are
  // parsed before Git is asked anything.
  EXPECT_EQ(repo.git_runs(), std::vector<std::string>{});
}

}  // namespace
}  // namespace quorvanta::history_actions
