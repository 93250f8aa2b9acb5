/*
 * Exercises squash_commits, with undo and redo, for runs of commits that end at HEAD and for runs
 * below it. A run at HEAD is replaced by one new commit, while a run below it goes through an
 * interactive rebase that replays the commits above. Tests of both kinds first lay staged,
 * unstaged and untracked changes over the history and require them back, whether the squash
 * succeeds, is refused by a hook or pauses halfway. The refusals at the end also use a second
 * history that contains a merge.
 */
#include <gtest/gtest.h>

#include "git_command/git_command.hpp"
#include "rewrite_history.hpp"
#include "support/utf8.hpp"
#include "tool_compatibility/observations.hpp"

namespace quorvanta::history_actions {
namespace {

using testing::HistoryRepository;
using testing::read_file;
using testing::write_file;

// main: base - A - B - C - D (HEAD), D with a body.
class Squash : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every commit adds a file of its own, so folding and replaying cannot conflict and a rebase
    // that pauses must have another cause.
    base = repo.commit("base", {{"base.txt", "base\n"}});
    a = repo.commit("A", {{"a.txt", "A\n"}});
    b = repo.commit("B", {{"b.txt", "B\n"}});
    c = repo.commit("C", {{"c.txt", "C\n"}});
    d = repo.commit("D\n\nD body", {{"d.txt", "D\n"}});
  }

  // A staged change with a later edit on top, and an untracked file.
  void make_local_changes() {
    // a.txt ends up in three versions: A in HEAD, staged in the index, and staged then edited on
    // disk. Restoring the files without the index would lose the middle one.
    write_file(repo.path() / "a.txt", "staged\n");
    repo.git({"add", "a.txt"});
    write_file(repo.path() / "a.txt", "staged then edited\n");
    write_file(repo.path() / "untracked.txt", "u\n");
  }
  void expect_local_changes() {
    EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}), "a.txt\n");
    // The :a.txt form reads the content held in the index, which the list of changed names above
    // cannot show.
    EXPECT_EQ(repo.git({"show", ":a.txt"}), "staged\n");
    EXPECT_EQ(read_file(repo.path() / "a.txt"), "staged then edited\n");
    EXPECT_EQ(read_file(repo.path() / "untracked.txt"), "u\n");
  }
  void fail_commit_messages() {
    write_file(repo.path() / ".git" / "hooks" / "commit-msg", "#!/bin/sh\necho no message passes >&2\nexit 1\n");
    // Git ignores a hook file that is not executable, so without this the commits would go
    // through.
    std::filesystem::permissions(repo.path() / ".git" / "hooks" / "commit-msg",
                                 std::filesystem::perms::owner_all);
  }
  // The file exists while local changes are stashed for a squash and is gone once they are back,
  // so the tests use it as the sign of a pending restore.
  std::string stash_state_file() const {
    return (repo.path() / ".git" / "quorvanta" / "squash-stash.json").string();
  }
  // An empty head stands for d, the head SetUp leaves. A test that commits further has to pass its
  // own.
  Json squash(const Json& commits, const std::string& head = "") {
    return repo.answer("squash_commits",
                       {{"commits", commits}, {"expectedHead", head.empty() ? d : head}});
  }

  HistoryRepository repo;
  std::string base, a, b, c, d;
};

TEST_F(Squash, AtHeadMakesOneCommitFromTheIndexAndKeepsLocalChanges) {
  const auto tree = repo.id("HEAD^{tree}");
  make_local_changes();
  // The selection comes newest first and with one shortened id, so the command has to order and
  // resolve it itself.
  const auto result = squash(Json::array({d, c.substr(0, 8)}));
  EXPECT_EQ(result["commit"], repo.id("HEAD"));
  EXPECT_EQ(result["repository"]["repositoryState"], "clean");
  // rev-list prints the commit followed by its parents, so the exact text shows a single parent,
  // b.
  EXPECT_EQ(repo.git({"rev-list", "--parents", "-n", "1", "HEAD"}), repo.id("HEAD") + " " + b + "\n");
  // Oldest first, as Git's own squash joins them.
  EXPECT_EQ(repo.git({"log", "-1", "--format=%B"}), "C\n\nD\n\nD body\n\n");
  // An unchanged tree shows that the staged a.txt did not slip into the squashed commit.
  EXPECT_EQ(repo.id("HEAD^{tree}"), tree);
  expect_local_changes();
  EXPECT_EQ(repo.git({"stash", "list"}), "");
  EXPECT_FALSE(std::filesystem::exists(stash_state_file()));
}

TEST_F(Squash, AtHeadKeepsTheOldestCommitsAuthorAndCanBeUndone) {
  write_file(repo.path() / "e.txt", "E\n");
  repo.git({"add", "e.txt"});
  // Author and date are given explicitly so that values carried over from this commit can be told
  // from the repository's own defaults.
  repo.git({"commit", "-q", "-m", "E", "--author=Grace Hopper <grace@example.com>",
            "--date=2001-02-03T04:05:06+0100"});
  const auto e = repo.id("HEAD");
  write_file(repo.path() / "f.txt", "F\n");
  repo.git({"add", "f.txt"});
  repo.git({"commit", "-q", "-m", "F"});
  const auto f = repo.id("HEAD");
  const auto authorship = [&](const std::string& commit) {
    return repo.git({"show", "-s", "--date=raw", "--format=%an|%ae|%ad", commit});
  };

  const auto result = squash(Json::array({f, e}), f);
  EXPECT_EQ(repo.id("HEAD~1"), d);
  EXPECT_EQ(authorship("HEAD"), authorship(e));
  // 04:05:06 at +0100 is 03:05:06 UTC, which is 981169506 seconds after the epoch. The raw format
  // keeps the offset beside it.
  EXPECT_EQ(authorship("HEAD"), "Grace Hopper|grace@example.com|981169506 +0100\n");

  const auto undone = repo.undo();
  ASSERT_TRUE(undone) << undone.error();
  EXPECT_EQ((*undone)["message"], "Undid Squash commits.");
  EXPECT_EQ(repo.id("HEAD"), f);
  EXPECT_EQ(repo.id("HEAD~1"), e);
}

TEST_F(Squash, ARefusingHookAtHeadLeavesBranchIndexAndStashAsBefore) {
  fail_commit_messages();
  make_local_changes();
  const auto before = repo.state();
  const auto text = repo.refusal("squash_commits", {{"commits", {c, d}}, {"expectedHead", d}});
  EXPECT_TRUE(text.starts_with("Git failed: ")) << text;
  EXPECT_NE(text.find("no message passes"), std::string::npos) << text;
  EXPECT_EQ(repo.state(), before);
  expect_local_changes();
  std::vector<std::string> commands;
  for (const auto& entry : repo.operation_log()) commands.push_back(entry["command"]);
  // The branch gets back by a soft reset to the old head, which moves the branch and leaves index
  // and files alone.
  EXPECT_NE(std::ranges::find(commands, "git reset --soft " + d), commands.end());
}

TEST_F(Squash, BelowHeadFoldsTheRunAndReplaysTheRest) {
  const auto tree = repo.id("HEAD^{tree}");
  make_local_changes();
  const auto result = squash(Json::array({c, b}));
  EXPECT_EQ(result["repository"]["repositoryState"], "clean");
  EXPECT_EQ(result["commit"], repo.id("HEAD"));
  // The range held B, C and D before. B and C become one commit and D is replayed on top, which
  // leaves two.
  EXPECT_EQ(repo.git({"rev-list", "--count", a + "..HEAD"}), "2\n");
  EXPECT_EQ(repo.git({"log", "-1", "--format=%B", "HEAD~1"}), "B\n\nC\n\n");
  EXPECT_EQ(repo.git({"log", "-1", "--format=%B", "HEAD"}), "D\n\nD body\n\n");
  EXPECT_EQ(repo.id("HEAD~2"), a);
  EXPECT_EQ(repo.id("HEAD^{tree}"), tree);
  // Git's own record of the three todo lines it carried out.
  std::vector<std::string> steps;
  const auto reflog = repo.git({"reflog", "-n", "6", "--format=%gs"});
  // Steps are sought by name and not by position, so other entries in the reflog do not matter.
  for (const auto* step : {"rebase (pick)", "rebase (fixup)", "rebase (reword)"}) {
    if (reflog.find(step) != std::string::npos) steps.emplace_back(step);
  }
  EXPECT_EQ(steps.size(), 3u) << reflog;
  expect_local_changes();
  EXPECT_EQ(repo.git({"stash", "list"}), "");
  EXPECT_EQ(repo.git({"for-each-ref", "refs/quorvanta/"}), "");

  const auto git = git_command::command();
  ASSERT_TRUE(git);
  const auto observed = tool_compatibility::observation(
      "git", support::utf8::path_text(git->program), "git_squash_below_head");
  ASSERT_TRUE(observed);
  EXPECT_EQ(observed->status, tool_compatibility::CapabilityStatus::Supported);

  // The local changes are cleared so that undo and redo meet a clean working tree. The snapshot
  // follows the clearing, because redo has to return to exactly that state.
  repo.git({"reset", "-q", "--hard"});
  std::filesystem::remove(repo.path() / "untracked.txt");
  const auto after = repo.state();
  const auto undone = repo.undo();
  ASSERT_TRUE(undone) << undone.error();
  EXPECT_EQ((*undone)["message"], "Undid Squash commits.");
  EXPECT_EQ(repo.id("HEAD"), d);
  ASSERT_TRUE(repo.redo());
  EXPECT_EQ(repo.state(), after);
}

TEST_F(Squash, APausedRebaseKeepsTheLocalChangesStashed) {
  fail_commit_messages();
  make_local_changes();
  // The hook fails only after the rebase has begun, so the command answers with a repository in
  // the rebase state and not with an error.
  const auto result = squash(Json::array({b, c}));
  EXPECT_EQ(result["repository"]["repositoryState"], "rebase");
  EXPECT_TRUE(std::filesystem::exists(stash_state_file()));
  EXPECT_NE(repo.git({"stash", "list"}).find("Quorvanta auto-stash before squash"),
            std::string::npos);
  // The stash takes untracked files along, so while the rebase is paused this one is not on disk.
  EXPECT_FALSE(std::filesystem::exists(repo.path() / "untracked.txt"));
  EXPECT_FALSE(repo.undo());

  // Git itself runs the abort, which knows nothing of the squash's stash. The cleanup call then
  // finds the rebase gone and puts the changes back.
  repo.git({"rebase", "--abort"});
  ASSERT_TRUE(repo.call("cleanup_stale_interactive_rebase_plan_state"));
  EXPECT_EQ(repo.id("HEAD"), d);
  expect_local_changes();
  EXPECT_EQ(repo.git({"stash", "list"}), "");
}

TEST_F(Squash, Refusals) {
  make_local_changes();
  // commit-tree writes a commit without moving a branch, so the result exists but is not on main.
  // The first 40 characters are the id without the newline.
  const auto side = repo.git({"commit-tree", a + "^{tree}", "-p", a, "-m", "off"}).substr(0, 40);
  const auto run = [](Json commits, const std::string& head) {
    return Json{{"commits", std::move(commits)}, {"expectedHead", head}};
  };
  // d and its first seven characters are two entries but one commit, so distinct commits are
  // counted after the ids are resolved. b and d leave out C, which makes the gap.
  testing::expect_refusals(
      repo,
      {
          {"stale head", {}, "squash_commits", run({c, d}, c),
           "HEAD changed; review the squash action again"},
          {"one commit", {}, "squash_commits", run({d}, d),
           "select at least two commits to squash"},
          {"one commit twice", {}, "squash_commits", run({d, d.substr(0, 7)}, d),
           "select at least two distinct commits to squash"},
          {"only commits off the branch", {}, "squash_commits",
           run({side, repo.git({"commit-tree", a + "^{tree}", "-m", "x"}).substr(0, 40)}, d),
           "the selected commits are not on the current branch"},
          {"a gap", {}, "squash_commits", run({b, d}, d),
           "squash requires a contiguous first-parent range on the current branch"},
          {"the root commit", {}, "squash_commits", run({a, base}, d),
           "squashing a range that includes the root commit is not supported yet"},
      });
  expect_local_changes();
  EXPECT_EQ(repo.git({"stash", "list"}), "");

  testing::RewriteHistory merged;
  merged.expect_refusals(
      {{"merge below HEAD", {}, "squash_commits",
        Json{{"commits", {merged.m, merged.c}}, {"expectedHead", merged.d}},
        "interactive rebase plans do not support merge commits yet"}});
  const auto tree = merged.repo.id("HEAD^{tree}");
  // The same merge is accepted once the run reaches HEAD, since nothing above it needs replaying.
  // The new commit sits on b, the merge's first parent, and keeps D's tree.
  merged.repo.answer("squash_commits",
                     {{"commits", {merged.m, merged.c, merged.d}}, {"expectedHead", merged.d}});
  EXPECT_EQ(merged.repo.id("HEAD~1"), merged.b);
  EXPECT_EQ(merged.repo.id("HEAD^{tree}"), tree);
}

}  // namespace
}  // namespace quorvanta::history_actions
