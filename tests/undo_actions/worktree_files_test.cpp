/*
 * Checks how working-tree paths are screened and how snapshots, each a content string plus a mode
 * string, are written, read back and removed under one root. Each fixture test gets its own
 * temporary directory with the tree in `work`, so a sibling such as `outside` stands for a place
 * the calls must leave alone. Results are judged on disk as well as by return value, looking at a
 * link and at its target separately.
 */
#include "undo_actions/worktree_files.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_directory.hpp"

namespace quorvanta::undo_actions {
namespace {

namespace fs = std::filesystem;
using quorvanta::testing::read_file;
using quorvanta::testing::TempDirectory;
using quorvanta::testing::write_file;
using ::testing::StartsWith;

class WorktreeFiles : public ::testing::Test {
 protected:
  // Must stay declared before `worktree`, whose initializer uses it: members are built in
  // declaration order.
  TempDirectory directory;
  fs::path worktree = directory / "work";
  void SetUp() override { fs::create_directory(worktree); }
};

TEST(WorktreePath, AcceptsOnlyPlainRelativePaths) {
  // Text that Git would read as a pathspec or an option counts as an ordinary file name here, and
  // `.gitignore` and `.github` pass because the refusal is for a component equal to `.git`, in
  // whatever letter case.
  for (const std::string_view path :
       {"a.txt", "dir/sub/file", "*", ":!x", ":(glob)x", ".gitignore", "a/.github/x", "-n"}) {
    EXPECT_TRUE(check_worktree_path(path)) << path;
  }
  for (const std::string_view path : {"", "/etc/passwd", "../x", "a/../../x", "a/./b", ".", "a//b",
                                      "a/", ".git/config", "sub/.GIT/HEAD", ".Git"}) {
    const auto checked = check_worktree_path(path);
    ASSERT_FALSE(checked) << path;
    EXPECT_EQ(
        checked.error().message(),
        fmt::format("path is not a plain relative path inside the working tree: {}",
                    path));
  }
}

TEST_F(WorktreeFiles, RoundTripsFilesExecutablesAndLinks) {
  // The explicit length of 2 in the last row keeps the leading NUL byte; built from a plain C
  // string, the content would be empty.
  const std::vector<std::pair<std::string, BlobSnapshot>> cases{
      {"plain.txt", {"one\n", "100644"}},
      {"deep/new/dir/tool.sh", {"#!/bin/sh\n", "100755"}},
      {"link", {"../outside/target", "120000"}},
      {"bin\x01.dat", {std::string("\0\xff", 2), "100644"}},
  };
  for (const auto& [path, snapshot] : cases) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(write_worktree_file(worktree, path, snapshot));
    const auto read = read_worktree_blob(worktree, path);
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(*read, snapshot);
  }
  EXPECT_TRUE(fs::is_symlink(worktree / "link"));
  // Writing a link stores its target as text, so a target that does not exist is neither needed
  // nor created.
  EXPECT_FALSE(fs::exists(directory / "outside"));

  // Replacing a link with a file replaces the link, not its target; a file
  // keeps its permission bits except the executable ones.
  write_file(directory / "outside" / "target", "kept\n");
  ::chmod((worktree / "plain.txt").c_str(), 0600);
  ASSERT_TRUE(write_worktree_file(worktree, "link", {"file now\n", "100644"}));
  ASSERT_TRUE(write_worktree_file(worktree, "plain.txt", {"two\n", "100755"}));
  EXPECT_EQ(read_file(directory / "outside" / "target"), "kept\n");
  EXPECT_FALSE(fs::is_symlink(worktree / "link"));
  // 0600 becomes 0700: the owner gains the execute bit, while group and others, who had no access,
  // still have none.
  EXPECT_EQ(fs::status(worktree / "plain.txt").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec);
  // A temporary file left beside the tool could turn up as the first entry instead.
  EXPECT_EQ(fs::directory_iterator(worktree / "deep/new/dir")->path().filename(), "tool.sh");
}

TEST_F(WorktreeFiles, ReadsAbsenceAndRefusesDirectories) {
  // Absence is a successful read that holds no snapshot, unlike an error; having no worktree at
  // all gives the same result.
  EXPECT_EQ(read_worktree_blob(std::nullopt, "a"), std::nullopt);
  EXPECT_EQ(read_worktree_blob(worktree, "missing/file"), std::nullopt);
  fs::create_directory(worktree / "dir");
  const auto read = read_worktree_blob(worktree, "dir");
  ASSERT_FALSE(read);
  EXPECT_THAT(read.error().message(), StartsWith("could not read working-tree file: "));
}

TEST_F(WorktreeFiles, NeverGoesThroughALinkedDirectory) {
  fs::create_directory(directory / "outside");
  write_file(directory / "outside" / "secret", "secret\n");
  fs::create_directory_symlink(directory / "outside", worktree / "escape");

  // Behind a linked directory a read finds nothing and a removal succeeds without acting, but a
  // write has to fail because its content would go nowhere.
  EXPECT_EQ(read_worktree_blob(worktree, "escape/secret"), std::nullopt);
  const auto written = write_worktree_file(worktree, "escape/secret", {"changed\n", "100644"});
  ASSERT_FALSE(written);
  EXPECT_THAT(written.error().message(),
              StartsWith("could not create parent directory: "));
  EXPECT_TRUE(remove_worktree_file(worktree, "escape/secret"));
  EXPECT_EQ(read_file(directory / "outside" / "secret"), "secret\n");

  // The link itself is the working-tree entry and can be removed.
  ASSERT_TRUE(remove_worktree_file(worktree, "escape"));
  // `symlink_status` looks at the link itself; following it would test `outside`, which still
  // exists.
  EXPECT_FALSE(fs::exists(fs::symlink_status(worktree / "escape")));
  // Removing what is already gone succeeds, so the call can be repeated.
  EXPECT_TRUE(remove_worktree_file(worktree, "escape"));
}

}  // namespace
}  // namespace quorvanta::undo_actions
