/*
 * Runs the commands that discard one path or all changes against real repositories, and checks the
 * files, the index and the undo history afterwards. Most successful cases go through
 * expect_undoable, which compares snapshots of the repository before the command, after it, after
 * undo and after redo. The refusal cases check the error text and that files which must stay are
 * still there. One test calls remove_untracked_file directly, to reach path checks that the
 * command's own status lookup would answer first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "working_tree/discard.hpp"
#include "working_tree_repository.hpp"

namespace quorvanta::working_tree {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

using Repository = testing::WorkingTreeRepository;

// Lists untracked files one by one, where Git would by default show a new directory as a single
// entry. The first column is the index and the second the working tree.
std::string porcelain(const Repository& repo) {
  return repo.git({"status", "--porcelain", "--untracked-files=all"});
}

// Runs the command, checks what it did, then that undo gives back the state
// before it and redo the state after it.
void expect_undoable(Repository& repo, std::string_view command, Json arguments,
                     std::string_view label, const std::function<void()>& check_after) {
  const auto before = repo.state();
  const auto answer = repo.call(command, std::move(arguments));
  // A failed ASSERT leaves this helper but not the test that called it.
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, nullptr);
  // Runs between the command and the undo, the one moment when the discarded state is on disk.
  check_after();
  const auto after = repo.state();
  // Without this check a command that did nothing would pass, as undo and redo would then compare
  // equal as well.
  ASSERT_NE(before, after);
  const auto undone = repo.undo();
  ASSERT_TRUE(undone) << undone.error();
  EXPECT_EQ((*undone)["message"], fmt::format("Undid {}.", label));
  EXPECT_EQ(repo.state(), before);
  const auto redone = repo.redo();
  ASSERT_TRUE(redone) << redone.error();
  EXPECT_EQ(repo.state(), after);
}

class Discard : public ::testing::Test {
 protected:
  void SetUp() override { commit_base(repo); }
  // Static and given its repository, so that tests which build further repositories can start them
  // from the same commit.
  static void commit_base(Repository& repo) {
    repo.commit("base", {{"a.txt", "a\n"}, {"src/b.txt", "b\n"}, {"old.txt", "old\n"}});
  }

  Repository repo;
};

TEST_F(Discard, OneFileRoundTripsThroughUndo) {
  struct Case {
    std::string name;
    std::function<void(Repository&)> prepare;
    std::string file_path;
    std::string status_after;
  };
  // In the first case a.txt has three versions: "a" in the commit, "staged" in the index and
  // "unstaged" on disk. The expected "M " followed by a space shows that discarding goes back to
  // the index, not to the commit. The rename case likewise keeps its staged rename and loses the
  // edit.
  const std::vector<Case> cases = {
      {"modified with a staged change keeps the staged change",
       [](auto& repo) {
         write_file(repo.path() / "a.txt", "staged\n");
         repo.git({"add", "a.txt"});
         write_file(repo.path() / "a.txt", "unstaged\n");
       },
       "a.txt", "M  a.txt\n"},
      {"untracked file is deleted",
       [](auto& repo) { write_file(repo.path() / "src/new.txt", "new\n"); }, "src/new.txt", ""},
      {"deleted file comes back",
       [](auto& repo) { fs::remove(repo.path() / "src/b.txt"); }, "src/b.txt", ""},
      {"renamed and edited file keeps the rename",
       [](auto& repo) {
         repo.git({"mv", "old.txt", "new.txt"});
         write_file(repo.path() / "new.txt", "edited\n");
       },
       "new.txt", "R  old.txt -> new.txt\n"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    // A new repository for each case, because expect_undoable ends with the discard redone and its
    // history in place.
    Repository fresh;
    commit_base(fresh);
    test.prepare(fresh);
    expect_undoable(fresh, "discard_working_tree_path", {{"filePath", test.file_path}},
                    "Discard changes", [&] { EXPECT_EQ(porcelain(fresh), test.status_after); });
  }
}

TEST_F(Discard, RefusesWhatItCannotThrowAway) {
  write_file(repo.path() / ".gitignore", "*.log\n");
  write_file(repo.path() / "x.log", "ignored\n");
  write_file(repo.path() / "a.txt", "staged only\n");
  repo.git({"add", "a.txt"});
  // The first two paths are known to Git but have nothing to discard: a.txt differs in the index
  // alone, and x.log is ignored. The other two do not show up as changes, so they get the second
  // message, even the one that points outside the repository.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a.txt", "selected file cannot be discarded from its current state"},
      {"x.log", "selected file cannot be discarded from its current state"},
      {"src/b.txt", "selected file has no working-tree changes"},
      {"../a.txt", "selected file has no working-tree changes"},
  };
  // Taken after the setup, so the comparison below covers the refused commands alone.
  const auto before = repo.state();
  for (const auto& [file_path, text] : cases) {
    const auto answer = repo.call("discard_working_tree_path", {{"filePath", file_path}});
    ASSERT_FALSE(answer) << file_path;
    EXPECT_EQ(answer.error(), text);
  }
  EXPECT_EQ(repo.state(), before);

  Repository conflicted;
  conflicted.make_conflict();
  const auto answer = conflicted.call("discard_working_tree_path", {{"filePath", "c.txt"}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "selected file cannot be discarded from its current state");
}

TEST_F(Discard, UntrackedLinkIsDeletedNotItsTarget) {
  // Lies beside the working tree, not in it, so a deletion that followed the link would destroy a
  // file outside the repository.
  const auto target = repo.root() / "outside.txt";
  write_file(target, "keep\n");
  fs::create_symlink(target, repo.path() / "link");
  const auto answer = repo.call("discard_working_tree_path", {{"filePath", "link"}});
  ASSERT_TRUE(answer) << answer.error();
  // Looks at the link itself; fs::exists would follow it to the target, which is still there.
  EXPECT_FALSE(fs::is_symlink(repo.path() / "link"));
  EXPECT_EQ(read_file(target), "keep\n");
  ASSERT_TRUE(repo.undo());
  // Undo has to bring back a link with the same target, not a copy of the file it points to.
  EXPECT_EQ(fs::read_symlink(repo.path() / "link"), target);
}

TEST_F(Discard, UntrackedRemovalStaysInsideTheWorkingTree) {
  const auto outside = repo.root() / "outside";
  write_file(outside / "secret.txt", "keep\n");
  // Makes "out/secret.txt" look like a path inside the tree although it leads out of it. A check
  // of the text alone would let it pass.
  fs::create_symlink(outside, repo.path() / "out");
  fs::create_directories(repo.path() / "dir");
  write_file(repo.path() / "deep/x.txt", "x\n");
  // A ".." or a leading "." is refused even where the result would lie inside the tree, as in
  // "src/../a.txt". The name .git is matched without regard to case, since some file systems treat
  // both spellings as one directory. A missing parent has its own message, apart from that for a
  // missing file.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/etc/passwd", "selected file path is outside the repository worktree"},
      {"../outside/secret.txt", "selected file path is outside the repository worktree"},
      {"src/../a.txt", "selected file path is outside the repository worktree"},
      {"./a.txt", "selected file path is outside the repository worktree"},
      {".git/config", "selected file path is outside the repository worktree"},
      {"src/.GIT/x", "selected file path is outside the repository worktree"},
      {"out/secret.txt", "selected file path is outside the repository worktree"},
      {"", "selected file path is outside the repository worktree"},
      {"missing/x.txt", "selected file parent does not exist"},
      {"gone.txt", "selected untracked file no longer exists"},
      {"dir", "discarding untracked directories is not supported"},
      {"dir/", "discarding untracked directories is not supported"},
  };
  for (const auto& [relative, text] : cases) {
    const auto removed = remove_untracked_file(repo.path(), relative);
    ASSERT_FALSE(removed) << relative;
    EXPECT_EQ(removed.error().message(), text) << relative;
  }
  EXPECT_EQ(read_file(outside / "secret.txt"), "keep\n");
  EXPECT_TRUE(fs::exists(repo.path() / ".git/config"));

  // Repeated slashes and inner "." components name the same file.
  ASSERT_TRUE(remove_untracked_file(repo.path(), "deep//./x.txt"));
  EXPECT_FALSE(fs::exists(repo.path() / "deep/x.txt"));
  // The parent directory stays, even though its last file is gone.
  EXPECT_TRUE(fs::is_directory(repo.path() / "deep"));
}

TEST_F(Discard, AllChangesRoundTripThroughUndo) {
  write_file(repo.path() / ".gitignore", "*.log\n");
  // Committed first, because an untracked .gitignore would itself be discarded and x.log would no
  // longer be ignored.
  repo.git({"add", ".gitignore"});
  repo.git({"commit", "-q", "-m", "ignore"});
  write_file(repo.path() / "a.txt", "staged\n");
  repo.git({"add", "a.txt"});
  write_file(repo.path() / "a.txt", "and unstaged\n");
  repo.git({"mv", "old.txt", "renamed.txt"});
  fs::remove(repo.path() / "src/b.txt");
  write_file(repo.path() / "fresh/new.txt", "new\n");
  write_file(repo.path() / "staged-new.txt", "added\n");
  repo.git({"add", "staged-new.txt"});
  write_file(repo.path() / "x.log", "ignored\n");

  expect_undoable(repo, "discard_all_working_tree_changes", Json::object(), "Discard all changes",
                  [&] {
    EXPECT_EQ(porcelain(repo), "");
    EXPECT_EQ(read_file(repo.path() / "a.txt"), "a\n");
    // The empty status above says nothing about ignored files, so this one is checked by itself.
    EXPECT_EQ(read_file(repo.path() / "x.log"), "ignored\n");
    EXPECT_TRUE(fs::is_directory(repo.path() / "fresh"));
    EXPECT_FALSE(fs::exists(repo.path() / "staged-new.txt"));
  });
}

TEST_F(Discard, AllChangesWithoutCommitsAndAVanishedFile) {
  // Without a commit there is no HEAD to reset to, so discarding has to empty the index and delete
  // the files, staged or not.
  Repository unborn;
  write_file(unborn.path() / "a.txt", "a\n");
  write_file(unborn.path() / "b.txt", "b\n");
  unborn.git({"add", "a.txt", "b.txt"});
  fs::remove(unborn.path() / "a.txt");  // staged, then gone from disk
  write_file(unborn.path() / "c.txt", "c\n");
  const auto index_before = unborn.git({"ls-files", "--stage"});

  const auto answer = unborn.call("discard_all_working_tree_changes");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(unborn.git({"ls-files", "--stage"}), "");
  EXPECT_FALSE(fs::exists(unborn.path() / "b.txt"));
  EXPECT_FALSE(fs::exists(unborn.path() / "c.txt"));

  ASSERT_TRUE(unborn.undo());
  EXPECT_EQ(unborn.git({"ls-files", "--stage"}), index_before);
  // Undo puts a.txt back in the index but not on disk, where it was already missing before the
  // command.
  EXPECT_FALSE(fs::exists(unborn.path() / "a.txt"));
  EXPECT_EQ(read_file(unborn.path() / "b.txt"), "b\n");
  EXPECT_EQ(read_file(unborn.path() / "c.txt"), "c\n");
}

TEST_F(Discard, AllChangesStopAtTheFirstFileThatCannotGo) {
  write_file(repo.path() / "a.txt", "changed\n");
  write_file(repo.path() / "first.txt", "1\n");
  write_file(repo.path() / "nested/inner.txt", "inner\n");
  // Turns the directory into a repository of its own. Git then reports "nested/" as one untracked
  // entry and does not list the file in it, which leads to the error below.
  repo.git({"-C", "nested", "init", "-q"});
  write_file(repo.path() / "z-last.txt", "z\n");
  const auto before = repo.state();

  const auto answer = repo.call("discard_all_working_tree_changes");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "discarding untracked directories is not supported");
  // The reset and the deletions before the directory stay done.
  EXPECT_EQ(read_file(repo.path() / "a.txt"), "a\n");
  // The names sort as first.txt, nested/, z-last.txt: the file before the directory is gone and
  // the one after it was not reached.
  EXPECT_FALSE(fs::exists(repo.path() / "first.txt"));
  EXPECT_TRUE(fs::exists(repo.path() / "z-last.txt"));
  // What was done can still be undone.
  ASSERT_TRUE(repo.undo());
  EXPECT_EQ(repo.state(), before);
}

}  // namespace
}  // namespace quorvanta::working_tree
