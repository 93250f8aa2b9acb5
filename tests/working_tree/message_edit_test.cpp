/*
 * Checks rewording a commit at HEAD, below HEAD, across a merge, at the root and on a merged side
 * line, together with the edit plan and the query that tells whether HEAD reaches given commits.
 * An edit names the commit, the HEAD the caller expects, a title and a description. Commits above
 * the reworded one get new ids, so the tests compare subjects, parents, trees and authors instead,
 * and ids where nothing may change.
 */
#include <gtest/gtest.h>

#include "history_actions/rewrite_history.hpp"

namespace quorvanta::working_tree::message {
namespace {

using testing::write_file;

class MessageEdit : public ::testing::Test, public testing::RewriteHistory {
 protected:
  // Without an explicit `expected_head` the fixture's own id is sent. A second edit in the same
  // test has to pass the current HEAD, because the first edit has moved it.
  Json edit(const std::string& commit, const std::string& title, const std::string& description,
            const std::string& expected_head = "") {
    return repo.answer("edit_commit_message", {{"commit", commit},
                                               {"expectedHead", expected_head.empty() ? d : expected_head},
                                               {"title", title},
                                               {"description", description}});
  }
  // Name, address and author date in one string, so one comparison shows whether the rewrite kept
  // all three.
  std::string author(const std::string& revision) const {
    return repo.git({"log", "-1", "--format=%an <%ae> %ad", revision});
  }
};

TEST_F(MessageEdit, AtHeadOnlyTheMessageChanges) {
  const auto tree = repo.id("HEAD^{tree}");
  // A staged change is put in the index to show that the edit leaves it out of the new commit,
  // where a plain `git commit --amend` would take it in.
  write_file(repo.path() / "a.txt", "staged\n");
  repo.git({"add", "a.txt"});
  // The expected HEAD may be abbreviated. The title loses its outer spaces and the description its
  // trailing line feeds.
  const auto result = edit("HEAD", "  New title ", "body\n\n", d.substr(0, 10));
  EXPECT_EQ(result["commit"], repo.id("HEAD"));
  // The message ends in one line feed; the second one is added by `git log` after the entry.
  EXPECT_EQ(repo.git({"log", "-1", "--format=%B"}), "New title\n\nbody\n\n");
  EXPECT_EQ(repo.id("HEAD~1"), c);
  // The same tree means that the staged text did not enter the commit, and the next check finds it
  // still staged.
  EXPECT_EQ(repo.id("HEAD^{tree}"), tree);
  EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}), "a.txt\n");
}

TEST_F(MessageEdit, BelowHeadAcrossAMergeKeepingTheAuthor) {
  const auto tree = repo.id("HEAD^{tree}");
  const auto original_author = author(b);
  const auto result = edit(b, "B reworded", "");
  // For a commit below HEAD the answer names the new branch tip, not the reworded commit.
  EXPECT_EQ(result["commit"], repo.id("main"));
  EXPECT_EQ(result["repository"]["repositoryState"], "clean");
  EXPECT_EQ(subjects(), (std::vector<std::string>{"base", "A", "B reworded", "M", "C", "D"}));
  // Counted from D: C is one step back, the merge M two, and B three.
  EXPECT_EQ(repo.git({"log", "-1", "--format=%B", "HEAD~3"}), "B reworded\n\n");
  EXPECT_EQ(author("HEAD~3"), original_author);
  // Commits below the reworded one keep their ids, since nothing they contain has changed.
  EXPECT_EQ(repo.id("HEAD~4"), a);
  // The merge is made again, with both of its parents.
  EXPECT_EQ(repo.git({"rev-list", "--parents", "-n", "1", "HEAD~2"}),
            repo.id("HEAD~2") + " " + repo.id("HEAD~3") + " " + s + "\n");
  EXPECT_EQ(repo.id("HEAD^{tree}"), tree);
  EXPECT_FALSE(result["output"].get<std::string>().empty());

  // A root commit gets a replacement without parents.
  edit(base, "root", "", repo.id("HEAD"));
  // The first list holds the root commits, the second those of them whose message has the line
  // "root". They are equal when no root with the old message is left in the history.
  EXPECT_EQ(repo.git({"rev-list", "--max-parents=0", "HEAD"}),
            repo.git({"rev-list", "--max-parents=0", "--grep=^root$", "HEAD"}));
  EXPECT_EQ(repo.id("HEAD^{tree}"), tree);
}

TEST_F(MessageEdit, BelowADetachedHead) {
  repo.git({"checkout", "-q", "--detach"});
  const auto result = edit(c, "C reworded", "with a body");
  EXPECT_EQ(result["repository"]["head"]["kind"], "detached");
  EXPECT_EQ(result["commit"], repo.id("HEAD"));
  EXPECT_EQ(repo.git({"log", "-1", "--format=%B", "HEAD~1"}), "C reworded\n\nwith a body\n\n");
  // With HEAD detached the rewrite moves HEAD alone; the branch stays on the old commits.
  EXPECT_EQ(repo.id("main"), d);
}

TEST_F(MessageEdit, PlanListsRemoteBranchesWithoutTheirHead) {
  const auto remote = repo.root() / "remote.git";
  repo.git({"init", "-q", "--bare", remote.string()});
  repo.git({"remote", "add", "origin", remote.string()});
  // Two remote branches: main, which contains the commit to be edited, and old, which ends before
  // it. The plan should list the first and leave out the second.
  repo.git({"push", "-q", "origin", c + ":refs/heads/main", a + ":refs/heads/old"});
  repo.git({"fetch", "-q", "origin"});
  // Creates the symbolic ref origin/HEAD. It points to origin/main and would otherwise show the
  // same branch twice in the plan.
  repo.git({"remote", "set-head", "origin", "main"});
  const auto plan = repo.answer("plan_commit_message_edit", {{"commit", b}});
  EXPECT_EQ(plan, (Json{{"contractVersion", 1},
                        {"commit", b},
                        {"head", d},
                        {"subject", "B"},
                        {"body", ""},
                        {"remoteRefs", {"origin/main"}}}));
  // `commit-tree` makes a commit without moving a branch, and here one whose body ends in blank
  // lines. The plan is expected to return the body without them.
  const auto body = repo.git({"commit-tree", d + "^{tree}", "-p", d, "-m", "T", "-m", "one\n\n\n"});
  EXPECT_EQ(repo.answer("plan_commit_message_edit", {{"commit", body.substr(0, 40)}})["body"],
            "one");
}

TEST_F(MessageEdit, Refusals) {
  // A commit that no branch holds. The 40 characters are the id without the line feed that Git
  // prints after it.
  const auto off_branch = repo.git({"commit-tree", a + "^{tree}", "-p", a, "-m", "off"}).substr(0, 40);
  const auto bare = repo.root() / "bare.git";
  repo.git({"init", "-q", "--bare", bare.string()});
  const auto arguments = [&](const std::string& commit, const std::string& head,
                             const std::string& title) {
    return Json{{"commit", commit}, {"expectedHead", head}, {"title", title}, {"description", ""}};
  };
  // Everything but the path is valid here, so the refusal can come from the bare repository alone.
  auto in_bare = arguments(c, d, "x");
  in_bare["path"] = bare.string();
  // The row "HEAD moved, before the title" breaks two rules at once, a wrong expected HEAD and a
  // blank title, and so fixes which check comes first.
  testing::expect_refusals(
      repo,
      {
          {"bare repository", {}, "edit_commit_message", in_bare,
           "bare repositories do not have a working tree"},
          {"HEAD moved, before the title", {}, "edit_commit_message", arguments(c, c, " "),
           "HEAD changed before the commit message could be edited"},
          {"not reachable", {}, "edit_commit_message", arguments(off_branch, d, "x"),
           "selected commit is not reachable from HEAD"},
          {"blank title", {}, "edit_commit_message", arguments(c, d, " \n "),
           "commit title cannot be empty"},
      });
  // The plan does not ask whether HEAD reaches the commit.
  EXPECT_EQ(repo.answer("plan_commit_message_edit", {{"commit", off_branch}})["subject"], "off");
}

TEST_F(MessageEdit, RewritableExactlyWhereHeadReachesEveryCommit) {
  const auto off_branch = repo.git({"commit-tree", a + "^{tree}", "-p", a, "-m", "off"}).substr(0, 40);
  const auto reaches = [&](const std::vector<std::string>& commits) {
    return repo.answer("query_head_reaches_commits", {{"commits", commits}});
  };
  // One commit out of reach makes the answer false, wherever it stands in the list. The name HEAD
  // is accepted like an id, and an empty list gives false, not true.
  for (const auto& [commits, expected] : std::vector<std::pair<std::vector<std::string>, bool>>{
           {{d}, true},
           {{"HEAD"}, true},
           {{b}, true},
           {{base}, true},
           {{s}, true},
           {{d, b, s}, true},
           {{off_branch}, false},
           {{b, off_branch}, false},
           {{off_branch, a}, false},
           {{}, false}}) {
    EXPECT_EQ(reaches(commits), Json(expected)) << ::testing::PrintToString(commits);
  }
  // A commit after a detached HEAD is not one HEAD reaches.
  repo.git({"checkout", "-q", "--detach", c});
  EXPECT_EQ(reaches({d}), Json(false));
  EXPECT_EQ(reaches({c, b}), Json(true));
  // Back on the branch, as the edit below sends the default expected HEAD and would be refused
  // from the detached one.
  repo.git({"checkout", "-q", "main"});

  // A commit that only a merged side line reaches is reworded too; the
  // merge keeps its first parent.
  edit(s, "S reworded", "");
  // The reworded commit is not on the line of subjects listed here, so this list stays the same
  // and the change shows at the merge's second parent.
  EXPECT_EQ(subjects(), (std::vector<std::string>{"base", "A", "B", "M", "C", "D"}));
  EXPECT_EQ(repo.git({"log", "-1", "--format=%s", "HEAD~2^2"}), "S reworded\n");
  EXPECT_EQ(repo.id("HEAD~3"), b);

  // An orphan checkout leaves HEAD on a branch without commits. The query must answer false here,
  // not fail.
  repo.git({"checkout", "-q", "--orphan", "unborn"});
  EXPECT_EQ(reaches({d}), Json(false));
}

}  // namespace
}  // namespace quorvanta::working_tree::message
