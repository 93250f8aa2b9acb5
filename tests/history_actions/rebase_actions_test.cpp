/*
 * Drives the fixup and edit actions through their plan and execute commands on a real repository
 * and reads the result back with Git. A plan turns the chosen commits into a base, a head and a
 * list of commits to replay; execute takes base and head back as expectedBase and expectedHead and
 * refuses when they no longer fit. The refusal rows share one repository, so a change made for one
 * row carries over to the next. The two execute tests cover a rewrite that runs through, with undo
 * and redo, and one that stops halfway for Git to continue.
 */
#include <gtest/gtest.h>

#include "rewrite_history.hpp"

namespace quorvanta::history_actions {
namespace {

using testing::write_file;

// base - A - B - M - C - D - E - F - G (HEAD), side S merged at M.
class RebaseActions : public ::testing::Test, public testing::RewriteHistory {
 protected:
  // The base class has built its history by the time this body runs, so these commits land on top
  // of it. Each adds its own file, so replaying or folding them cannot conflict.
  RebaseActions() {
    e = repo.commit("E", {{"e.txt", "E\n"}});
    f = repo.commit("F", {{"f.txt", "F\n"}});
    g = repo.commit("G", {{"g.txt", "G\n"}});
  }

  std::vector<std::string> plan_ids(const Json& plan) {
    std::vector<std::string> ids;
    for (const auto& commit : plan["commits"]) ids.push_back(commit["id"]);
    return ids;
  }

  std::string e, f, g;
};

TEST_F(RebaseActions, Plans) {
  struct Case {
    std::string name;
    Json commits;
    std::string action, base;
    std::vector<std::string> commits_replayed, selected;
  };
  // The plan returns selected in id order, which has no link to history order, so the expected
  // order is worked out at run time.
  const auto sorted = [](std::string first, std::string second) {
    return first < second ? std::vector{first, second} : std::vector{second, first};
  };
  // A fixup also replays the commit it folds into, so its base lies two steps below the oldest
  // selected commit: for G that is E, and for D it is M. An edit starts at the commit itself, so G
  // gives F. The full and the shortened id of F count as one selection.
  const Case cases[] = {
      {"fixup of HEAD", {g}, "fixup", e, {f, g}, {g}},
      {"edit of HEAD", {"HEAD"}, "edit", f, {g}, {g}},
      {"fixup of HEAD~1 and HEAD~3, one sent twice", {f, d, f.substr(0, 8)}, "fixup", m,
       {c, d, e, f, g}, sorted(d, f)},
  };
  for (const auto& planned : cases) {
    SCOPED_TRACE(planned.name);
    const auto plan = repo.answer("plan_interactive_rebase_action",
                                  {{"commits", planned.commits}, {"action", planned.action}});
    EXPECT_EQ(plan["action"], planned.action);
    EXPECT_EQ(plan["head"], g);
    EXPECT_EQ(plan["base"], planned.base);
    EXPECT_EQ(plan_ids(plan), planned.commits_replayed);
    EXPECT_EQ(plan["selected"], Json(planned.selected));
    EXPECT_EQ(plan["dirtyPaths"], Json::array());
  }
}

TEST_F(RebaseActions, Refusals) {
  const auto plan = [](Json commits, const std::string& action) {
    return Json{{"commits", std::move(commits)}, {"action", action}};
  };
  // For a fixup of F the matching pair is head G and base D, since F folds into E and E is
  // replayed too.
  const auto execute = [](Json commits, const std::string& head, const std::string& base) {
    return Json{{"commits", std::move(commits)},
                {"action", "fixup"},
                {"expectedHead", head},
                {"expectedBase", base}};
  };
  // A fixup of A gets this message as well, because it has to replay the root, which has no parent
  // to serve as base.
  const auto one_parent = "commit reordering requires commits with one parent";
  const auto changed =
      "repository history changed; review the interactive rebase action again";
  expect_refusals({
      {"fixup of the root", {}, "plan_interactive_rebase_action", plan({base}, "fixup"),
       "the oldest commit cannot be fixed up because it has no predecessor"},
      {"fixup of the commit above the root", {}, "plan_interactive_rebase_action",
       plan({a}, "fixup"), one_parent},
      {"edit of the root", {}, "plan_interactive_rebase_action", plan({base}, "edit"), one_parent},
      {"edit of a merge", {}, "plan_interactive_rebase_action", plan({m}, "edit"), one_parent},
      {"merge in the range", {}, "plan_interactive_rebase_action", plan({b}, "edit"),
       "interactive rebase actions do not support merge commits yet"},
      {"second-parent-only commit", {}, "plan_interactive_rebase_action", plan({s}, "fixup"),
       "the selected commit is not on the current branch"},
      {"two edits", {}, "plan_interactive_rebase_action", plan({d, e}, "edit"),
       "select exactly one commit to edit"},
      {"one edit sent twice", {}, "plan_interactive_rebase_action", plan({e, e}, "edit"),
       "select exactly one commit to edit"},
      {"no fixup", {}, "plan_interactive_rebase_action", plan(Json::array(), "fixup"),
       "select at least one commit to fix up"},
      {"another action", {}, "plan_interactive_rebase_action", plan({e}, "squash"),
       "invalid args `action` for command `plan_interactive_rebase_action`: unknown variant "
       "`squash`, expected one of `fixup`, `edit`"},
      {"stale head", {}, "execute_interactive_rebase_action", execute({f}, f, d), changed},
      {"stale base", {}, "execute_interactive_rebase_action", execute({f}, g, c), changed},
      {"untracked file, after the history checks",
       [&] { write_file(repo.path() / "new.txt", "n\n"); }, "execute_interactive_rebase_action",
       execute({f}, f, d), changed},
      {"untracked file", {}, "execute_interactive_rebase_action", execute({f}, g, d),
       "interactive rebase requires a clean working tree"},
      {"detached HEAD, before the counts",
       [&] {
         // Leaves the detached HEAD and the empty selection as the two reasons to refuse, and the
         // branch check wins.
         std::filesystem::remove(repo.path() / "new.txt");
         repo.git({"checkout", "-q", "--detach"});
       },
       "plan_interactive_rebase_action", plan(Json::array(), "edit"),
       "interactive rebase requires a checked out branch"},
  });
}

TEST_F(RebaseActions, FixupFoldsEachRunIntoTheCommitBefore) {
  // Folding moves changes between commits without losing them, so the tip keeps its tree id while
  // its commit id changes.
  const auto tree = repo.id("HEAD^{tree}");
  const auto before = repo.state();
  const auto result = repo.answer(
      "execute_interactive_rebase_action",
      {{"commits", {f, d}}, {"action", "fixup"}, {"expectedHead", g}, {"expectedBase", m}});
  EXPECT_EQ(result["repository"]["repositoryState"], "clean");
  EXPECT_EQ(subjects(), (std::vector<std::string>{"base", "A", "B", "M", "C", "E", "G"}));
  // A fixup drops the folded commit's message. git log adds a newline after the one that ends the
  // message, hence two.
  EXPECT_EQ(repo.git({"log", "-1", "--format=%B", "HEAD~2"}), "C\n\n");
  EXPECT_EQ(repo.git({"log", "-1", "--format=%B", "HEAD~1"}), "E\n\n");
  EXPECT_EQ(repo.git({"diff", "--name-only", m, "HEAD~2"}), "c.txt\nd.txt\n");
  EXPECT_EQ(repo.git({"diff", "--name-only", "HEAD~2", "HEAD~1"}), "e.txt\nf.txt\n");
  EXPECT_EQ(repo.id("HEAD^{tree}"), tree);
  // M lies below the replayed range and keeps its id, so the merge is not rewritten.
  EXPECT_EQ(repo.id("HEAD~3"), m);

  const auto after = repo.state();
  const auto undone = repo.undo();
  ASSERT_TRUE(undone) << undone.error();
  EXPECT_EQ((*undone)["message"], "Undid Fixup commits.");
  EXPECT_EQ(repo.state(), before);
  ASSERT_TRUE(repo.redo());
  EXPECT_EQ(repo.state(), after);
}

TEST_F(RebaseActions, EditStopsAndGitContinues) {
  const auto result = repo.answer(
      "execute_interactive_rebase_action",
      {{"commits", {"HEAD~1"}}, {"action", "edit"}, {"expectedHead", g}, {"expectedBase", e}});
  EXPECT_EQ(result["repository"]["repositoryState"], "rebase");
  // Git stops right after putting F back on its unchanged parent, so the id is still the old one.
  EXPECT_EQ(result["commit"], f);
  EXPECT_FALSE(repo.undo());

  write_file(repo.path() / "f.txt", "F amended\n");
  repo.git({"commit", "-q", "--amend", "-a", "--no-edit"});
  repo.git({"rebase", "--continue"});
  EXPECT_EQ(subjects(), (std::vector<std::string>{"base", "A", "B", "M", "C", "D", "E", "F", "G"}));
  EXPECT_EQ(repo.git({"show", "HEAD~1:f.txt"}), "F amended\n");
  EXPECT_EQ(repo.id("HEAD~2"), e);
}

}  // namespace
}  // namespace quorvanta::history_actions
