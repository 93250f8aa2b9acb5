/*
 * Runs the three commands that create stashes against real Git repositories and checks what they
 * refuse, which changes they take or leave, how the message is built, and whether undo and redo
 * bring the exact state back. A test dirties the working tree, sends a command through the
 * StashRepository fixture, then compares file contents, Git's own output or snapshots from
 * state(). A snapshot to compare against has to be taken after the setup and before the command,
 * or the setup itself would count as a change.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "stash_actions/stash_repository.hpp"

namespace quorvanta::testing {
namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture for every test, so stashes made in one test cannot shift the
// indexes that another relies on.
class StashCreation : public ::testing::Test {
 protected:
  void SetUp() override { repo.commit("base", {{"a.txt", "1\n"}, {".gitignore", "*.log\n"}}); }

  // The answer to a successful create is the new list of stashes, newest first, which is why
  // callers can index it and check its size.
  Json create(std::string_view command, std::string message) {
    return repo.answer(command, {{"message", std::move(message)}});
  }

  // %gs prints the stash's reflog subject, including the "On main: " that Git puts before the
  // message. Git ends the line with a newline, which is cut off here; with no stash the output is
  // empty, and pop_back on an empty string would be undefined.
  std::string top_message() {
    auto message = repo.git({"stash", "list", "-1", "--format=%gs"});
    if (!message.empty()) message.pop_back();
    return message;
  }

  StashRepository repo;
};

TEST_F(StashCreation, RefusalsChangeNothing) {
  const struct {
    std::string_view setup;
    std::string_view command;
    std::string message;
    std::string error;
  } cases[] = {
      {"clean", "create_stash", "m", "working tree has no changes to stash"},
      {"ignored", "create_stash", "m", "working tree has no changes to stash"},
      {"unstaged", "create_stash", " \t", "stash message cannot be empty"},
      {"unstaged", "create_staged_stash", "m", "there are no staged changes to stash"},
      {"staged", "create_unstaged_stash", "m", "there are no unstaged changes to stash"},
      {"merge", "create_stash", "m",
       "finish or abort the current Git operation before changing stashes"},
      {"merge", "create_staged_stash", "m",
       "finish or abort the current Git operation before changing stashes"},
      {"merge", "create_unstaged_stash", "m",
       "finish or abort the current Git operation before changing stashes"},
  };
  // Every case gets a repository of its own, since a merge or a staged file left by one case would
  // change the outcome of the next. The fixture's repo plays no part here.
  for (const auto& [setup, command, message, error] : cases) {
    StashRepository repository;
    repository.commit("base", {{"a.txt", "1\n"}, {".gitignore", "*.log\n"}});
    // debug.log matches the *.log rule in .gitignore, so this tree must be refused just like a
    // clean one.
    if (setup == "ignored") write_file(repository.path() / "debug.log", "x\n");
    if (setup == "unstaged") write_file(repository.path() / "a.txt", "2\n");
    // Adding the file after writing it leaves index and working tree equal, so there is a staged
    // change but no unstaged one.
    if (setup == "staged") {
      write_file(repository.path() / "a.txt", "2\n");
      repository.git({"add", "a.txt"});
    }
    // Both branches rewrite the only line of a.txt, "1" to "side" and "1" to "main", so the merge
    // stops on a conflict and git() throws. The merge stays in progress, and that must be the
    // reported reason whichever of the three commands is asked.
    if (setup == "merge") {
      repository.git({"checkout", "-q", "-b", "side"});
      repository.commit("side", {{"a.txt", "side\n"}});
      repository.git({"checkout", "-q", "main"});
      repository.commit("main", {{"a.txt", "main\n"}});
      EXPECT_ANY_THROW(repository.git({"merge", "-q", "side"}));
    }
    const auto before = repository.state();
    EXPECT_EQ(repository.error(command, {{"message", message}}), error)
        << setup << " " << command;
    EXPECT_EQ(repository.state(), before) << setup << " " << command;
    // A refusal must come before any logged Git command. The setup's own git() calls do not show
    // up in this log, so it can be expected to be empty.
    EXPECT_TRUE(repository.logged().empty()) << setup << " " << command;
  }
}

TEST_F(StashCreation, MessagesAreTrimmedOrNamedAfterHead) {
  write_file(repo.path() / "a.txt", "2\n");
  create("create_stash", "  tidy  ");
  EXPECT_EQ(top_message(), "On main: tidy");
  // The log holds the command as it was run, with the message already trimmed from "  tidy  " to
  // "tidy".
  EXPECT_EQ(repo.logged(),
            (std::vector<std::string>{"git stash push --include-untracked -m tidy"}));

  write_file(repo.path() / "a.txt", "3\n");
  repo.git({"add", "a.txt"});
  // Unlike create_stash, which refuses a blank message, the staged and unstaged commands fall back
  // to a name made from HEAD.
  create("create_staged_stash", " ");
  EXPECT_EQ(top_message(), "On main: Stash on main");

  // Without a branch the fallback name says "detached HEAD", while the "(no branch)" prefix is
  // Git's own wording.
  repo.git({"checkout", "-q", "--detach"});
  write_file(repo.path() / "a.txt", "4\n");
  const auto stashes = create("create_unstaged_stash", "");
  EXPECT_EQ(stashes[0]["message"], "On (no branch): Stash on detached HEAD");
  EXPECT_EQ(stashes.size(), 3u);
}

// Staged and unstaged changes on the same line: a Git that cannot stash the
// staged part alone must leave no stash behind it, and both changes in place.
TEST_F(StashCreation, StagedChangesSharingLinesWithUnstagedOnesStashOrChangeNothing) {
  write_file(repo.path() / "a.txt", "staged\n");
  repo.git({"add", "a.txt"});
  // The same line now differs in three places: "1" in HEAD, "staged" in the index and "unstaged"
  // in the working tree.
  write_file(repo.path() / "a.txt", "unstaged\n");
  const auto before = repo.state();

  // call() is used instead of answer() because an error is a permitted outcome here, and answer()
  // would fail the test on it.
  const auto answer = repo.call("create_staged_stash", {{"message", "mine"}});
  if (answer) {
    // On success the stash commit must hold the staged text only, and the unstaged text must still
    // be in the file.
    EXPECT_EQ(repo.git({"show", "stash@{0}:a.txt"}), "staged\n");
    EXPECT_EQ(read_file(repo.path() / "a.txt"), "unstaged\n");
    return;
  }
  EXPECT_NE(answer.error().find("the stash it had saved was dropped"), std::string::npos)
      << answer.error();
  EXPECT_EQ(repo.state(), before);
  EXPECT_EQ(repo.git({"stash", "list"}), "");
}

TEST_F(StashCreation, AnUntrackedFileAloneIsStashed) {
  write_file(repo.path() / "new.txt", "x\n");
  const auto stashes = create("create_stash", "untracked");
  ASSERT_EQ(stashes.size(), 1u);
  EXPECT_FALSE(fs::exists(repo.path() / "new.txt"));
  // With --include-untracked, Git stores untracked files in a separate commit that becomes the
  // stash's third parent, hence ^3. The empty --format= drops the commit header, so only file
  // names remain.
  EXPECT_EQ(repo.git({"show", "--format=", "--name-only", "stash@{0}^3"}), "new.txt\n");
}

TEST_F(StashCreation, StashingUnstagedChangesKeepsTheIndexAndUndoes) {
  write_file(repo.path() / "a.txt", "staged\n");
  repo.git({"add", "a.txt"});
  write_file(repo.path() / "a.txt", "unstaged\n");
  write_file(repo.path() / "new.txt", "x\n");
  const auto before = repo.state();

  const auto stashes = create("create_unstaged_stash", "mine");
  ASSERT_EQ(stashes.size(), 1u);
  // The file goes back to what the index holds, "staged", and not to the "1" of HEAD; the staged
  // change also still shows in the cached diff.
  EXPECT_EQ(read_file(repo.path() / "a.txt"), "staged\n");
  EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}), "a.txt\n");
  EXPECT_FALSE(fs::exists(repo.path() / "new.txt"));
  const auto after = repo.state();

  const auto undone = repo.undo();
  ASSERT_TRUE(undone) << undone.error();
  EXPECT_EQ((*undone)["message"], "Undid Stash unstaged changes.");
  // Undo has to restore both versions of a.txt as well as the untracked new.txt, and redo must
  // then lead to the same state as the first run.
  EXPECT_EQ(repo.state(), before);
  ASSERT_TRUE(repo.redo());
  EXPECT_EQ(repo.state(), after);
}

TEST_F(StashCreation, UndoRestoresPathsThatLineOutputWouldMangle) {
  // "é.txt" is quoted in Git's line output; "a.txt " loses its space to trimming.
  repo.commit("more", {{"é.txt", "1\n"}, {"a.txt ", "1\n"}});
  write_file(repo.path() / "é.txt", "2\n");
  write_file(repo.path() / "a.txt ", "2\n");
  // Changing a.txt as well means that a name which lost its trailing space would hit another real,
  // changed path.
  write_file(repo.path() / "a.txt", "2\n");
  const auto before = repo.state();

  create("create_unstaged_stash", "names");
  EXPECT_EQ(read_file(repo.path() / "é.txt"), "1\n");
  EXPECT_EQ(read_file(repo.path() / "a.txt "), "1\n");
  ASSERT_TRUE(repo.undo());
  EXPECT_EQ(repo.state(), before);
}

TEST_F(StashCreation, DirectoriesAloneAreNotUnstagedChanges) {
  // A submodule with a change of its own, and an untracked nested repository.
  GitFixture sub;
  sub.commit("sub", {{"s.txt", "1\n"}});
  // Git refuses to clone a submodule over the local file protocol by default, so it is allowed for
  // this one command.
  repo.git(
      {"-c", "protocol.file.allow=always", "submodule", "add", "-q", sub.path().string(), "sub"});
  repo.git({"commit", "-q", "-m", "add sub"});
  // This edit stays inside the submodule: the outer repository reports "sub" as modified although
  // there is no file of its own to stash.
  write_file(repo.path() / "sub" / "s.txt", "2\n");
  fs::create_directories(repo.path() / "nested");
  repo.git({"-C", "nested", "init", "-q"});
  write_file(repo.path() / "nested" / "n.txt", "x\n");
  const auto before = repo.state();

  EXPECT_EQ(repo.error("create_unstaged_stash", {{"message", "m"}}),
            "there are no unstaged changes to stash");
  EXPECT_TRUE(repo.logged().empty());
  EXPECT_EQ(repo.state(), before);

  // Beside a real change, the directories are left alone and the file is stashed.
  write_file(repo.path() / "a.txt", "2\n");
  create("create_unstaged_stash", "m");
  EXPECT_EQ(read_file(repo.path() / "a.txt"), "1\n");
  EXPECT_EQ(read_file(repo.path() / "sub" / "s.txt"), "2\n");
  EXPECT_EQ(read_file(repo.path() / "nested" / "n.txt"), "x\n");
  ASSERT_TRUE(repo.undo());
  EXPECT_EQ(read_file(repo.path() / "a.txt"), "2\n");
}

}  // namespace
}  // namespace quorvanta::testing
