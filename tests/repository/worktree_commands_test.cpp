/*
 * Exercises listing, pruning and removing worktrees through RepositoryApp against real Git. Tests
 * add worktrees beside the fixture's repository, in several cases change the disk directly, then
 * compare the JSON reply or error text with the expected one. The prune and removal tests also
 * read the Git operation log to see which commands were run. Paths are compared as strings, so
 * they are built from one canonical root.
 */
#include <gtest/gtest.h>

#include "git_operation_log/git_operation_log.hpp"
#include "process_environment/discovery_cache.hpp"
#include "repository/repository_app.hpp"
#include "support/counted_git.hpp"
#include "support/git_fixture.hpp"

namespace quorvanta::repository {
namespace {

namespace fs = std::filesystem;
using testing::GitFixture;
using testing::RepositoryApp;

// A repository on "main" with one commit, and linked worktrees beside it.
class Worktrees : public ::testing::Test {
 protected:
  void SetUp() override { head_ = repo_.commit("first", {{"a.txt", "1\n"}}); }

  fs::path add_worktree(const std::string& name, std::vector<std::string> options) {
    const auto path = root_ / name;
    std::vector<std::string> arguments = {"worktree", "add", "-q"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(path.string());
    repo_.git(arguments);
    return path;
  }

  // Folds success and failure into one value, so a test can expect either: a command without a
  // result gives null, a failed one gives its error as a JSON string.
  Json call(std::string_view command, const fs::path& worktree) {
    const auto answer =
        app_.call(command, {{"path", repo_.path().string()}, {"worktreePath", worktree.string()}});
    return answer ? *answer : Json(answer.error());
  }

  Json listed_paths() {
    const auto answer = app_.call("list_worktrees", {{"path", repo_.path().string()}});
    if (!answer) return Json(answer.error());
    Json paths = Json::array();
    for (const auto& worktree : *answer) paths.push_back(worktree["path"]);
    return paths;
  }

  GitFixture repo_;
  RepositoryApp app_;
  // Members are initialised in declaration order, and main_ needs root_, which needs repo_. The
  // canonical form resolves symbolic links in the fixture's path, since Git reports resolved paths
  // and the comparisons are textual.
  fs::path root_ = fs::canonical(repo_.root().path());
  fs::path main_ = root_ / "repo";
  std::string head_;
};

TEST_F(Worktrees, ListsEveryWorktreeWithItsSourceBranchAndStaleness) {
  const auto linked = add_worktree("linked", {"-b", "topic"});
  // This branch setting is where sourceBranch comes from; the worktrees whose branch lacks it are
  // expected to report null.
  repo_.git({"config", "branch.topic.quorvanta-source", "main"});
  const auto detached = add_worktree("detached", {"--detach"});
  const auto gone = add_worktree("gone", {"-b", "gone"});
  const auto moved = add_worktree("moved", {"-b", "moved"});
  fs::remove_all(gone);
  // A worktree directory that was moved: Git marks the old path prunable,
  // but something new exists there, so it is not stale.
  fs::rename(moved, root_ / "elsewhere");
  // The new directory has no .git file, which is what Git looks for, so prunable stays true, while
  // stale, which also needs the path to be gone, is false.
  fs::create_directory(moved);
  // Asked through a symbolic link, the repository's own entry is its canonical path.
  fs::create_directory_symlink(main_, root_ / "link");

  const auto answer = app_.call("list_worktrees", {{"path", (root_ / "link").string()}});
  ASSERT_TRUE(answer.has_value()) << answer.error();
  auto record = [&](const fs::path& path, const Json& branch, const Json& source, bool detached,
                    bool prunable, bool stale) {
    return Json{{"path", path.string()},  {"name", path.filename().string()},
                {"head", head_},          {"branch", branch},
                {"sourceBranch", source}, {"bare", false},
                {"detached", detached},   {"prunable", prunable},
                {"stale", stale}};
  };
  // Git lists the linked worktrees by the names of their administrative directories.
  const Json expected = {
      record(main_, "main", nullptr, false, false, false),
      record(detached, nullptr, nullptr, true, false, false),
      record(gone, "gone", nullptr, false, true, true),
      record(linked, "topic", "main", false, false, false),
      record(moved, "moved", nullptr, false, true, false),
  };
  EXPECT_EQ(answer->dump(), expected.dump());
}

// The window asks for the list on every status poll: while nothing it is read
// from changed, Git lists the worktrees once; a worktree folder removed
// outside is seen on the next ask.
TEST_F(Worktrees, AnUnchangedListIsReadOnceAndAFolderRemovedOutsideIsSeen) {
  const auto linked = add_worktree("linked", {"-b", "topic"});
  testing::CountedGit git(root_ / "bin");
  discovery_cache::advance();  // Git is found again: the counting one
  const auto listing_runs = [&] {
    const auto runs = root_ / "bin" / "git-runs";
    if (!fs::exists(runs)) return 0L;
    const auto text = testing::read_file(runs);
    long count = 0;
    for (auto at = text.find("worktree list"); at != std::string::npos;
         at = text.find("worktree list", at + 1)) {
      ++count;
    }
    return count;
  };
  const auto list = [&] {
    const auto answer = app_.call("list_worktrees", {{"path", repo_.path().string()}});
    return answer ? *answer : Json(answer.error());
  };
  const auto first = list();
  EXPECT_EQ(list(), first);
  EXPECT_EQ(listing_runs(), 1);

  // Only the folder goes; Git's administrative entry stays, so the list still has two entries, the
  // main worktree first and then the linked one, now stale.
  fs::remove_all(linked);
  const auto after = list();
  ASSERT_TRUE(after.is_array()) << after;
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[1]["path"], linked.string());
  EXPECT_EQ(after[1]["stale"], true);
  EXPECT_EQ(listing_runs(), 2);
}

TEST_F(Worktrees, PrunesAVanishedWorktreeNamedWithATrailingSlash) {
  const auto gone = add_worktree("gone", {"-b", "gone"});
  const auto kept = add_worktree("kept", {"-b", "kept"});
  fs::remove_all(gone);

  // The added slash makes the given path differ as text from the one Git lists, so the command has
  // to match them regardless. Null is the reply of success.
  EXPECT_EQ(call("prune_stale_worktree", gone.string() + "/"), Json(nullptr));
  EXPECT_EQ(listed_paths(), Json({main_.string(), kept.string()}));
  const auto logged = git_operation_log::query(repo_.path());
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].command, "git worktree prune --expire now");
}

TEST_F(Worktrees, RefusesToPruneWhatIsNotAStaleReference) {
  const auto kept = add_worktree("kept", {"-b", "kept"});
  const auto missing = root_ / "never";
  // Three refusals with a different reason each: a path that Git does not list, the repository's
  // own worktree, and a linked one whose folder still exists. The empty log below shows that they
  // come before any logged Git command.
  EXPECT_EQ(call("prune_stale_worktree", missing),
            Json("worktree reference no longer exists: " + missing.string()));
  EXPECT_EQ(call("prune_stale_worktree", main_),
            Json("cannot prune the current worktree reference"));
  EXPECT_EQ(call("prune_stale_worktree", kept),
            Json("Git does not mark this worktree as stale: " + kept.string()));
  EXPECT_EQ(listed_paths(), Json({main_.string(), kept.string()}));
  EXPECT_TRUE(git_operation_log::query(repo_.path()).empty());
}

TEST_F(Worktrees, RemovalIsNeverForced) {
  const auto linked = add_worktree("linked", {"-b", "topic"});
  // One untracked file is enough for Git to refuse removal without --force, and its message is
  // passed on in the reply.
  testing::write_file(linked / "new.txt", "x\n");

  EXPECT_EQ(call("remove_worktree", linked),
            Json("Git failed: fatal: '" + linked.string() +
                 "' contains modified or untracked files, use --force to delete it"));
  EXPECT_TRUE(fs::exists(linked / "new.txt"));

  fs::remove(linked / "new.txt");
  EXPECT_EQ(call("remove_worktree", linked), Json(nullptr));
  EXPECT_FALSE(fs::exists(linked));
  EXPECT_EQ(listed_paths(), Json({main_.string()}));
  const auto logged = git_operation_log::query(repo_.path());
  // The refused attempt is logged as well, oldest first: entry 0 is the failed removal, entry 1
  // the one after new.txt was deleted.
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[1].command, "git worktree remove -- " + linked.string());
  EXPECT_FALSE(logged[0].succeeded);
  EXPECT_TRUE(logged[1].succeeded);
}

}  // namespace
}  // namespace quorvanta::repository
