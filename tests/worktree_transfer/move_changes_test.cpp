/*
 * Tests moving uncommitted changes from one worktree of a repository to another, using real Git
 * repositories in a temporary folder. A test prepares both sides, calls the command through the
 * move helper, and compares the returned JSON with null or an error text. It then reads the short
 * status of the worktrees and the stash list, because the move goes through a recovery stash that
 * should disappear on success and remain after a conflict. Linked worktrees share one stash list,
 * so reading it from the main worktree is enough.
 */
#include <gtest/gtest.h>

#include "process_environment/process_environment.hpp"
#include "repository/repository_app.hpp"
#include "support/git_fixture.hpp"
#include "tool_compatibility/observations.hpp"

namespace quorvanta::worktree_transfer {
namespace {

namespace fs = std::filesystem;
using testing::GitFixture;
using testing::RepositoryApp;
using testing::write_file;

// A repository on "main" with two committed files, and a linked worktree
// "dest" on the branch "other".
class MoveChanges : public ::testing::Test {
 protected:
  // Both worktrees start at the same commit, so changes apply without conflict until a test
  // commits something different in the destination.
  void SetUp() override {
    repo_.commit("first", {{"a.txt", "1\n"}, {"b.txt", "1\n"}});
    repo_.git({"worktree", "add", "-q", "-b", "other", dest_.string()});
  }

  // The -C option has to stand before the subcommand, hence the insertion at the front. The
  // arguments are taken by value, so the caller's list is not changed.
  std::string git(const fs::path& worktree, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"-C", worktree.string()});
    return repo_.git(arguments);
  }
  std::string status(const fs::path& worktree) {
    return git(worktree, {"status", "--porcelain", "--untracked-files=all"});
  }
  std::string stashes() { return git(main_, {"stash", "list", "--format=%gd %s"}); }

  // Folds both results into one JSON value, null for success and a string for an error, so tests
  // can compare either with a single EXPECT_EQ.
  Json move(const fs::path& source, const fs::path& destination) {
    const auto answer = app_.call("move_worktree_changes", {{"path", source.string()},
                                                            {"destination", destination.string()}});
    return answer ? *answer : Json(answer.error());
  }

  // Staged changes (one of them a new file), an unstaged one and an untracked
  // file in the main worktree.
  void change_source() {
    write_file(main_ / "a.txt", "staged\n");
    write_file(main_ / "added.txt", "added\n");
    git(main_, {"add", "a.txt", "added.txt"});
    write_file(main_ / "b.txt", "unstaged\n");
    write_file(main_ / "new.txt", "new\n");
  }

  GitFixture repo_;
  RepositoryApp app_;
  // The order of these members matters, as root_ reads repo_ and the two paths below read root_.
  // The canonical path has no links in it, and expected messages contain dest_ exactly as spelled
  // here.
  fs::path root_ = fs::canonical(repo_.root().path());
  fs::path main_ = root_ / "repo";
  fs::path dest_ = root_ / "dest";
};

TEST_F(MoveChanges, LeavesEveryChangeUnstagedInTheDestinationAndKeepsOlderStashes) {
  write_file(main_ / "a.txt", "older\n");
  // The older stash has to be pushed before change_source, or it would take those changes with it.
  git(main_, {"stash", "push", "-q", "-m", "older"});
  change_source();

  EXPECT_EQ(move(main_, dest_), Json(nullptr));
  // Staging is not carried over: a.txt was staged in the source and arrives as " M", and
  // added.txt, staged as a new file, arrives as untracked.
  EXPECT_EQ(status(dest_), " M a.txt\n M b.txt\n?? added.txt\n?? new.txt\n");
  EXPECT_EQ(testing::read_file(dest_ / "a.txt"), "staged\n");
  EXPECT_EQ(status(main_), "");
  // The recovery stash sat above the older one during the move. With it dropped, the older stash
  // is back at position 0.
  EXPECT_EQ(stashes(), "stash@{0} On main: older\n");

  const auto program = process_environment::git_command()->program;
  const auto observed =
      tool_compatibility::observation("git", program.string(), "git_move_worktree_changes");
  ASSERT_TRUE(observed.has_value());
  EXPECT_EQ(observed->status, tool_compatibility::CapabilityStatus::Supported);
  EXPECT_EQ(observed->detail,
            "Validated related worktrees, captured a recovery stash, applied it, and verified an "
            "unstaged destination.");
}

TEST_F(MoveChanges, MovesASourceWithOnlyUntrackedFiles) {
  write_file(main_ / "dir/new.txt", "new\n");
  // A plain git stash leaves untracked files behind, so this succeeds only if the move includes
  // them explicitly.
  EXPECT_EQ(move(main_, dest_), Json(nullptr));
  EXPECT_EQ(status(dest_), "?? dir/new.txt\n");
  EXPECT_EQ(status(main_), "");
  EXPECT_EQ(stashes(), "");
}

TEST_F(MoveChanges, AConflictInTheDestinationRestoresTheSourceAndKeepsTheStash) {
  write_file(dest_ / "a.txt", "other\n");
  // a.txt was "1" in the common commit and is now "other" here but "staged" in the source, so
  // applying the stash must conflict.
  git(dest_, {"commit", "-q", "-am", "other"});
  change_source();
  const auto before = status(main_);

  const auto answer = move(main_, dest_);
  ASSERT_TRUE(answer.is_string()) << answer.dump();
  const auto message = answer.get<std::string>();
  auto id = git(main_, {"rev-parse", "refs/stash"});
  // Removes the newline that ends Git's output, since the id is placed in the middle of a sentence
  // below.
  id.pop_back();
  const std::string prefix =
      "Move to " + dest_.string() + " did not complete: Git failed: ";
  const std::string suffix = ". Source changes were restored. Recovery stash " + id +
                             " was retained. The destination may contain partially applied "
                             "changes or conflicts; inspect it before retrying.";
  EXPECT_TRUE(message.starts_with(prefix)) << message;
  EXPECT_TRUE(message.ends_with(suffix)) << message;
  // The text between prefix and suffix is Git's own output, so only the telling part of it is
  // searched for.
  EXPECT_NE(message.find("CONFLICT (content): Merge conflict in a.txt"), std::string::npos)
      << message;

  // The restored source must match in both status columns, so a.txt and added.txt are staged again
  // and b.txt is not.
  EXPECT_EQ(status(main_), before);
  EXPECT_EQ(before, "M  a.txt\nA  added.txt\n M b.txt\n?? new.txt\n");
  EXPECT_EQ(stashes(), "stash@{0} On main: Quorvanta move to worktree recovery\n");
}

TEST_F(MoveChanges, RefusesChangesInsideASubmodule) {
  const auto library = root_ / "library";
  repo_.git({"init", "-q", "-b", "main", library.string()});
  git(library, {"commit", "-q", "--allow-empty", "-m", "library"});
  // Git by default refuses to clone a submodule over the local file protocol; the -c setting
  // permits it for this one command.
  git(main_,
      {"-c", "protocol.file.allow=always", "submodule", "add", "-q", library.string(), "lib"});
  // Committing the submodule leaves the file written inside it as the only change, so the refusal
  // cannot have another cause.
  git(main_, {"commit", "-q", "-m", "add lib"});
  write_file(main_ / "lib/inside.txt", "x\n");

  EXPECT_EQ(move(main_, dest_),
            Json("Commit or stash changes inside submodules before moving changes."));
  EXPECT_EQ(stashes(), "");
  EXPECT_TRUE(fs::exists(main_ / "lib/inside.txt"));
}

TEST_F(MoveChanges, RefusesDestinationsThatCannotTakeTheChanges) {
  // The source needs a change from the start, so that the refusals below are about the destination
  // and not about having nothing to move.
  write_file(main_ / "a.txt", "changed\n");
  const std::string not_related =
      "Choose another worktree belonging to this repository.";

  EXPECT_EQ(move(main_, main_), Json(not_related));
  const auto other_repository = root_ / "unrelated";
  repo_.git({"init", "-q", "-b", "main", other_repository.string()});
  EXPECT_EQ(move(main_, other_repository), Json(not_related));

  // A worktree moved away by hand is no longer where Git lists it.
  git(main_, {"worktree", "add", "-q", "-b", "moved", (root_ / "moved").string()});
  // Renaming the folder without Git leaves the old path in the worktree list, so the new path
  // belongs to the repository but matches no listed worktree.
  fs::rename(root_ / "moved", root_ / "moved-away");
  EXPECT_EQ(move(main_, root_ / "moved-away"),
            Json("The destination is not an available worktree of this repository."));

  write_file(dest_ / "untracked.txt", "x\n");
  EXPECT_EQ(move(main_, dest_),
            Json("The destination worktree has uncommitted changes. Commit or stash "
                 "them before moving changes."));
  fs::remove(dest_ / "untracked.txt");

  // Undoes the only change in the source while the destination is clean again, which leaves
  // nothing to move.
  git(main_, {"checkout", "--", "a.txt"});
  EXPECT_EQ(move(main_, dest_), Json("There are no uncommitted changes to move."));

  // A merge stopped by a conflict in the destination.
  write_file(dest_ / "a.txt", "other\n");
  git(dest_, {"commit", "-q", "-am", "other"});
  write_file(main_ / "a.txt", "main\n");
  git(main_, {"commit", "-q", "-am", "main"});
  write_file(main_ / "b.txt", "changed\n");
  // Git exits with an error on the conflict, and the fixture turns that into an exception. The
  // unfinished merge is what the next call needs.
  EXPECT_THROW(git(dest_, {"merge", "-q", "main"}), std::runtime_error);
  // The stopped merge also leaves uncommitted changes in the destination, yet this text is
  // expected, so the check for a running operation comes before the one for a clean destination.
  EXPECT_EQ(move(main_, dest_),
            Json("Finish the current Git operation in both worktrees before moving "
                 "changes."));

  EXPECT_EQ(stashes(), "");
  EXPECT_EQ(status(main_), " M b.txt\n");
}

}  // namespace
}  // namespace quorvanta::worktree_transfer
