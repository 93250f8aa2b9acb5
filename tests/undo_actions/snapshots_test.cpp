/*
 * Checks how blobs are read from the index and how snapshots of files become changes. The batched
 * reader is held against the single-path reader, then tried on a conflicted path and on a name
 * that is not UTF-8. The remaining tests snapshot files, edit one and derive the change that would
 * bring it back, and check which paths are refused. The batch test also reads the recorded tool
 * observation to learn which route a read took.
 */
#include "undo_actions/snapshots.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "git_command/git_command.hpp"
#include "tool_compatibility/observations.hpp"
#include "undo_actions/index/batch_formats.hpp"
#include "undo_actions/index/read_index_blobs.hpp"
#include "undo_repository.hpp"
#include "support/own_git.hpp"

namespace quorvanta::undo_actions {
namespace {

namespace fs = std::filesystem;
using quorvanta::testing::UndoRepository;
using quorvanta::testing::write_file;
using ::testing::StartsWith;

class Snapshots : public ::testing::Test {
 protected:
  quorvanta::testing::OwnGit own_git_;  // the batch observation is this test's alone
  UndoRepository repo;
};

TEST_F(Snapshots, BatchedReadMatchesSingleReads) {
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<std::string> paths;
  // The names contain a space, which would break a request or answer split at spaces. The contents
  // differ for each file, so a blob returned for the wrong path is noticed.
  for (int i = 0; i < 33; ++i) {
    files.emplace_back(fmt::format("dir/file {:02}", i), fmt::format("contents {}\n", i));
    paths.push_back(files.back().first);
  }
  files.emplace_back("run.sh", "#!/bin/sh\n");
  repo.commit("files", files);
  fs::create_symlink("dir/file 00", repo.path() / "link");
  // Sets the executable bit in the index alone, so the mode 100755 expected below cannot have been
  // read from the file on disk.
  repo.git({"update-index", "--chmod=+x", "run.sh"});
  repo.git({"add", "link"});
  paths.insert(paths.end(), {"run.sh", "link", "not/in/index"});

  const auto git = git_command::command();
  ASSERT_TRUE(git);
  const auto batch_observation = [&] {
    return tool_compatibility::observation("git", git->program.native(),
                                           "git_index_snapshot_batch");
  };
  // Has to run before the larger read: once a batch has been observed, an empty observation could
  // no longer prove that one path avoids it.
  ASSERT_TRUE(index::read_index_blobs(repo.path(), {"run.sh"}));
  EXPECT_EQ(batch_observation(), std::nullopt) << "one path takes the single route";

  const auto blobs = index::read_index_blobs(repo.path(), paths);
  ASSERT_TRUE(blobs) << blobs.error().message();
  // The 33 numbered files, run.sh and link make 35. The path without an index entry is left out of
  // the map and does not fail the read.
  EXPECT_EQ(blobs->size(), 35u);
  for (const auto& path : paths) {
    SCOPED_TRACE(path);
    const auto single = read_index_blob(repo.path(), path);
    ASSERT_TRUE(single) << single.error().message();
    const auto found = blobs->find(path);
    // The batch shows a missing entry by omission and the single read by nullopt, so the first
    // form is converted before comparing.
    EXPECT_EQ(found == blobs->end() ? std::nullopt : std::optional(found->second), *single);
  }
  EXPECT_EQ(blobs->at("dir/file 32"), (BlobSnapshot{"contents 32\n", "100644"}));
  EXPECT_EQ(blobs->at("run.sh").mode, "100755");
  // Git stores a link's target as the blob contents, with no newline, under mode 120000.
  EXPECT_EQ(blobs->at("link"), (BlobSnapshot{"dir/file 00", "120000"}));
  ASSERT_TRUE(batch_observation());
  EXPECT_EQ(batch_observation()->status, tool_compatibility::CapabilityStatus::Supported);
}

TEST_F(Snapshots, ConflictStagesAreNotIndexEntries) {
  repo.commit("base", {{"c.txt", "base\n"}, {"other.txt", "x\n"}});
  repo.git({"switch", "-q", "-c", "side"});
  repo.commit("side", {{"c.txt", "side\n"}});
  repo.git({"switch", "-q", "main"});
  repo.commit("main", {{"c.txt", "main\n"}});
  // Both sides changed c.txt, so the merge exits with an error and git() throws. The index now
  // holds c.txt as stages 1 to 3 without a stage 0 entry, while other.txt keeps its ordinary one.
  EXPECT_THROW(repo.git({"merge", "-q", "side"}), std::runtime_error);

  const auto blobs = index::read_index_blobs(repo.path(), {"c.txt", "other.txt"});
  ASSERT_TRUE(blobs) << blobs.error().message();
  EXPECT_FALSE(blobs->contains("c.txt"));
  EXPECT_TRUE(blobs->contains("other.txt"));
  EXPECT_EQ(read_index_blob(repo.path(), "c.txt"), std::nullopt);
}

// Git may hold a name that is not UTF-8: it is snapshotted like any other and
// does not stop the batch.
TEST_F(Snapshots, ANameThatIsNotUtf8IsSnapshottedInTheBatch) {
  repo.commit("files", {{"a.txt", "a\n"}, {"b.txt", "b\n"}, {"bad\xff", "?\n"}});
  const auto blobs = index::read_index_blobs(repo.path(), {"a.txt", "bad\xff"});
  ASSERT_TRUE(blobs) << blobs.error().message();
  ASSERT_EQ(blobs->size(), 2u);
  EXPECT_EQ(blobs->at("a.txt").contents, "a\n");
  EXPECT_EQ(blobs->at("bad\xff").contents, "?\n");
}

TEST_F(Snapshots, WorkingTreeAndIndexSidesAreSeparate) {
  repo.commit("files", {{"tool", "v1\n"}, {"same.txt", "same\n"}});
  fs::permissions(repo.path() / "tool", fs::perms::owner_exec, fs::perm_options::add);
  // Staging between the two edits separates the sides: the index keeps v1 with the executable bit,
  // and the file goes on to v2.
  repo.git({"add", "tool"});
  write_file(repo.path() / "tool", "v2\n");

  const auto snapshots = repo.snapshot({"tool", "same.txt", "missing"}, true, true);
  ASSERT_EQ(snapshots.size(), 3u);
  EXPECT_EQ(snapshots[0].worktree, (CapturedBlob{BlobSnapshot{"v2\n", "100755"}}));
  EXPECT_EQ(snapshots[0].index, (CapturedBlob{BlobSnapshot{"v1\n", "100755"}}));
  // A path found in neither place still gets a snapshot at its own position; absence is a captured
  // value, not an error.
  EXPECT_EQ(snapshots[2], (FileSnapshot{"missing", CapturedBlob{}, CapturedBlob{}}));

  // Only sides that differ from their snapshot give a change back to it;
  // uncaptured sides never do.
  write_file(repo.path() / "tool", "v3\n");
  auto uncaptured = repo.snapshot({"tool"}, false, false);
  auto snapshots_and_one_uncaptured = snapshots;
  snapshots_and_one_uncaptured.push_back(uncaptured.front());
  const auto changes =
      file_changes_from_snapshots(repo.path(), repo.path(), snapshots_and_one_uncaptured);
  ASSERT_TRUE(changes) << changes.error().message();
  // Of four snapshots, only the working-tree side of tool differs, so one change results, from the
  // present v3 to the recorded v2. The index still holds v1, hence nullopt there.
  EXPECT_EQ(*changes,
            (std::vector<FileChange>{
                {"tool", BlobChange{BlobSnapshot{"v3\n", "100755"}, BlobSnapshot{"v2\n", "100755"}},
                 std::nullopt}}));
}

TEST_F(Snapshots, RefusesPathsOutsideTheWorkingTree) {
  // One path climbs out, one is absolute and one lies in Git's own directory. Each follows an
  // acceptable path, so a single bad one must fail the whole call.
  for (const std::string path : {"../x", "/etc/passwd", ".git/config"}) {
    const auto snapshots = snapshot_files(repo.path(), repo.path(), {"a.txt", path}, true, true);
    ASSERT_FALSE(snapshots) << path;
    EXPECT_THAT(
        snapshots.error().message(),
        StartsWith("path is not a plain relative path inside the working tree: "));
  }
}

}  // namespace
}  // namespace quorvanta::undo_actions
