// Entries recorded before HEAD moved: an undo never stages the reverse of a
// commit made since, and never leaves HEAD on a branch it deletes.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "undo_actions/recorders.hpp"
#include "undo_repository.hpp"

namespace quorvanta::undo_actions {
namespace {

using quorvanta::testing::read_file;
using quorvanta::testing::UndoRepository;
using quorvanta::testing::write_file;

const std::string kFollowed = "cannot undo because the commit that followed changed what this would undo";
const std::string kMoved = "cannot undo because HEAD moved to a commit that changed what this would undo";

commands::Answer stage_all(UndoRepository& repo) {
  return repo.call("stage_all_working_tree_changes");
}

commands::Answer commit(UndoRepository& repo, const std::string& title) {
  return repo.call("commit_working_tree", {{"title", title},
                                           {"description", ""},
                                           {"amend", false},
                                           {"sign", false},
                                           {"skipHooks", true}});
}

// Staging recorded by the window, then HEAD moves; the staging's undo runs
// only where the paths it restores are unchanged in HEAD.
TEST(MovedHead, StagingIsNotUndoneAgainstACommitThatChangedItsPaths) {
  using Step = std::function<void(UndoRepository&)>;
  const Step no_base = [](UndoRepository&) {};
  const Step two_commits = [](UndoRepository& repo) {
    repo.commit("base", {{"a.txt", "1\n"}, {"b.txt", "b\n"}});
    repo.commit("other", {{"a.txt", "other\n"}});
  };
  struct Case {
    std::string name;
    Step base;         // the repository before staging
    Step move;         // what moves HEAD after staging
    std::string refusal;  // empty: the undo runs
  };
  const std::vector<Case> cases{
      {"first commit of a new repository", no_base,
       [](UndoRepository& repo) { ASSERT_TRUE(commit(repo, "first")); }, kFollowed},
      {"ordinary commit", two_commits,
       [](UndoRepository& repo) { ASSERT_TRUE(commit(repo, "third")); }, kFollowed},
      {"soft reset to an older commit", two_commits,
       [](UndoRepository& repo) { repo.git({"reset", "-q", "--soft", "HEAD~1"}); }, kMoved},
      {"commit of other paths only", two_commits,
       [](UndoRepository& repo) {
         write_file(repo.path() / "c.txt", "c\n");
         repo.git({"add", "c.txt"});
         repo.git({"commit", "-q", "-m", "elsewhere", "--", "c.txt"});
       },
       ""},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    UndoRepository repo;
    repo.git({"config", "user.name", "Program User"});
    repo.git({"config", "user.email", "program@example.com"});
    test.base(repo);
    write_file(repo.path() / "a.txt", "staged\n");
    ASSERT_TRUE(stage_all(repo));
    test.move(repo);
    const auto state = repo.state();

    const auto undone = repo.undo();
    if (!test.refusal.empty()) {
      ASSERT_FALSE(undone);
      EXPECT_EQ(undone.error(), test.refusal);
      EXPECT_EQ(repo.state(), state);
      // The entry stays on top: Undo refuses again with the same reason.
      EXPECT_EQ(repo.undo(), std::unexpected(test.refusal));
      continue;
    }
    ASSERT_TRUE(undone) << undone.error();
    EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}), "");
    EXPECT_EQ(read_file(repo.path() / "a.txt"), "staged\n");
    ASSERT_TRUE(repo.redo());
    EXPECT_EQ(repo.state(), state);
  }
}

// A discard is undone after a commit of other work: the anchor guards index
// entries only, and the discarded file comes back.
TEST(MovedHead, WorkingTreeRestoresIgnoreTheMove) {
  UndoRepository repo;
  repo.commit("base", {{"a.txt", "1\n"}});
  write_file(repo.path() / "a.txt", "local work\n");
  auto snapshots = repo.snapshot({"a.txt"}, true, false);
  repo.git({"checkout", "--", "a.txt"});
  ASSERT_TRUE(record_file_changes(repo.path(), repo.path(), "Discard a.txt", std::move(snapshots)));
  repo.commit("more", {{"b.txt", "b\n"}});
  const auto undone = repo.undo();
  ASSERT_TRUE(undone) << undone.error();
  EXPECT_EQ(read_file(repo.path() / "a.txt"), "local work\n");
}

class BranchDeletionUndo : public ::testing::Test {
 protected:
  void SetUp() override {
    first = repo.commit("first", {{"a.txt", "1\n"}});
    second = repo.commit("second", {{"a.txt", "2\n"}});
  }
  commands::Answer create(const std::string& branch, const std::string& start) {
    return repo.call("create_branch", {{"branch", branch}, {"startPoint", start}});
  }
  std::string head() { return repo.git({"symbolic-ref", "HEAD"}); }

  UndoRepository repo;
  std::string first;
  std::string second;
};

// Create a branch at an older commit, check it out (the window's "Create and
// check out"), undo: HEAD goes back first, then the branch goes.
TEST_F(BranchDeletionUndo, UndoingCreateAndCheckOutElsewhereSwitchesBackFirst) {
  for (const bool detached : {false, true}) {
    SCOPED_TRACE(detached ? "from a detached HEAD" : "from main");
    if (detached) repo.git({"switch", "-q", "--detach", second});
    write_file(repo.path() / "notes.txt", "untracked\n");
    ASSERT_TRUE(create("hotfix", first));
    repo.git({"switch", "-q", "hotfix"});

    const auto undone = repo.undo();
    ASSERT_TRUE(undone) << undone.error();
    EXPECT_EQ((*undone)["message"], "Undid Create branch hotfix.");
    EXPECT_EQ(repo.git({"rev-parse", "HEAD"}), second + "\n");
    EXPECT_EQ(repo.git({"for-each-ref", "refs/heads/hotfix"}), "");
    EXPECT_EQ(repo.git({"status", "--porcelain", "--untracked-files=no"}), "");
    EXPECT_EQ(read_file(repo.path() / "notes.txt"), "untracked\n");
    if (detached) {
      EXPECT_EQ(repo.git({"rev-parse", "--symbolic-full-name", "HEAD"}), "HEAD\n");
    } else {
      EXPECT_EQ(head(), "refs/heads/main\n");
    }
    // Redo gives back what the undo took: the branch, with HEAD on it.
    ASSERT_TRUE(repo.redo());
    EXPECT_EQ(repo.id("refs/heads/hotfix"), first);
    EXPECT_EQ(head(), "refs/heads/hotfix\n");
    EXPECT_EQ(read_file(repo.path() / "notes.txt"), "untracked\n");
    ASSERT_TRUE(repo.undo());
  }
}

// Redo gives back exactly the state the undo took: the branch, and HEAD on
// it only when the undo had to take HEAD off it first.
TEST_F(BranchDeletionUndo, RedoGivesBackTheStateTheUndoTook) {
  struct Case {
    std::string name;
    std::function<void()> act;  // makes "topic" as the window does, and what follows
    bool detached = false;      // HEAD is detached at `second` before
  };
  const std::vector<Case> cases{
      {"create and check out at an older commit",
       [&] {
         ASSERT_TRUE(create("topic", first));
         repo.git({"switch", "-q", "topic"});
       }},
      {"create at an older commit, left where it is", [&] { ASSERT_TRUE(create("topic", first)); }},
      {"create at HEAD, which checks it out", [&] { ASSERT_TRUE(create("topic", second)); }},
      {"create at HEAD, then back on main",
       [&] {
         ASSERT_TRUE(create("topic", second));
         repo.git({"switch", "-q", "main"});
       }},
      {"create and check out at an older commit from a detached HEAD",
       [&] {
         ASSERT_TRUE(create("topic", first));
         repo.git({"switch", "-q", "topic"});
       },
       true},
  };
  write_file(repo.path() / "notes.txt", "untracked\n");
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    if (test.detached) repo.git({"switch", "-q", "--detach", second});
    const auto before = repo.state();
    test.act();
    const auto after = repo.state();
    const auto undone = repo.undo();
    ASSERT_TRUE(undone) << undone.error();
    EXPECT_EQ(repo.state(), before);
    const auto redone = repo.redo();
    ASSERT_TRUE(redone) << redone.error();
    EXPECT_EQ((*redone)["message"], "Redid Create branch topic.");
    EXPECT_EQ(repo.state(), after);
    repo.git({"switch", "-q", "main"});
    repo.git({"branch", "-q", "-D", "topic"});
  }
}

// A redo that would check the branch out again first checks that HEAD is
// still where the undo left it; elsewhere, it refuses and changes nothing.
TEST_F(BranchDeletionUndo, RedoOfACheckOutNeedsHeadWhereTheUndoLeftIt) {
  for (const auto& start : {first, second}) {
    SCOPED_TRACE(start == first ? "at an older commit" : "at HEAD");
    ASSERT_TRUE(create("topic", start));
    if (start == first) repo.git({"switch", "-q", "topic"});
    ASSERT_TRUE(repo.undo());
    repo.git({"switch", "-q", "-c", "elsewhere"});
    const auto state = repo.state();
    EXPECT_EQ(repo.redo(), std::unexpected(std::string(
                               "cannot redo because HEAD is no longer on refs/heads/main")));
    EXPECT_EQ(repo.state(), state);

    repo.git({"switch", "-q", "main"});
    ASSERT_TRUE(repo.redo()) << "the entry is kept";
    EXPECT_EQ(head(), "refs/heads/topic\n");
    repo.git({"switch", "-q", "main"});
    repo.git({"branch", "-q", "-D", "topic", "elsewhere"});
  }
}

// A deletion that has no place to send HEAD, or a branch another worktree
// stands on, is refused and changes nothing.
TEST_F(BranchDeletionUndo, DeletingACheckedOutBranchIsRefused) {
  struct Case {
    std::string name;
    std::function<void()> record_and_check_out;
    bool redo;
    std::string refusal;
  };
  const auto other = repo.root().path() / "other";
  const std::vector<Case> cases{
      {"redo of a deletion after the branch was checked out",
       [&] {
         repo.git({"branch", "-q", "topic", first});
         repo.git({"branch", "-q", "-D", "topic"});
         ASSERT_TRUE(record_ref_delete(repo.path(), "refs/heads/topic", first, "Delete branch topic"));
         ASSERT_TRUE(repo.undo());
         repo.git({"switch", "-q", "topic"});
       },
       true, "cannot undo because refs/heads/topic is checked out; check out another branch first"},
      {"creation checked out in another worktree",
       [&] {
         ASSERT_TRUE(create("topic", first));
         repo.git({"worktree", "add", "-q", other.string(), "topic"});
       },
       false, "cannot undo because refs/heads/topic is checked out in " + other.string()},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    test.record_and_check_out();
    const auto state = repo.state();
    const auto answer = test.redo ? repo.redo() : repo.undo();
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), test.refusal);
    EXPECT_EQ(repo.state(), state);
    EXPECT_EQ(repo.id("refs/heads/topic"), first);
    repo.git({"switch", "-q", "main"});
    if (std::filesystem::exists(other)) repo.git({"worktree", "remove", "-f", other.string()});
    repo.git({"branch", "-q", "-D", "topic"});
  }
}

}  // namespace
}  // namespace quorvanta::undo_actions
