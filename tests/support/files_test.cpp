/*
 * Checks two file helpers against a real temporary directory. One replaces a file by way of a
 * temporary beside it, and must clean up whether or not the rename works. The other makes or
 * repairs a directory tree so that only its owner can use it.
 */
#include "support/files.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/private_tree.hpp"
#include "support/temp_directory.hpp"

namespace quorvanta::support::files {
namespace {

using testing::TempDirectory;

TEST(FilesWriteReplacing, ReplacesTheFileAndLeavesNoTemporaryEitherWay) {
  TempDirectory directory;
  const auto file = directory / "state";
  const auto temporary = directory / "state.tmp";
  testing::write_file(file, "old");

  ASSERT_TRUE(write_replacing(file, temporary, "new"));
  EXPECT_EQ(testing::read_file(file), "new");
  EXPECT_FALSE(std::filesystem::exists(temporary));

  // A directory in the file's place makes the rename fail after the temporary was written.
  const auto occupied = directory / "occupied";
  // This write also brings the directory "occupied" into being; nothing else makes it.
  testing::write_file(occupied / "kept", "kept");
  const auto failed = write_replacing(occupied, temporary, "lost");
  ASSERT_FALSE(failed);
  EXPECT_FALSE(failed.error().empty());
  EXPECT_FALSE(std::filesystem::exists(temporary));
  // The failed replacement must leave what stood in its place untouched.
  EXPECT_EQ(testing::read_file(occupied / "kept"), "kept");
}

}  // namespace
}  // namespace quorvanta::support::files

namespace quorvanta::support::files {
namespace {

// A web data directory made earlier with the usual modes is repaired.
TEST(PrivateTree, MakesEveryDirectory0700AndEveryFile0600) {
  quorvanta::testing::TempDirectory root;
  // Neither "new" nor "web" exists yet, so the call has to make the parent as well.
  const auto made = root.path() / "new" / "web";
  ASSERT_TRUE(make_private_tree(made).has_value());
  EXPECT_EQ(std::filesystem::status(made).permissions(), std::filesystem::perms(0700));

  const auto old = root.path() / "old";
  std::filesystem::create_directories(old / "localstorage");
  ASSERT_TRUE(write_all(old / "localstorage" / "page.sqlite3", "x").has_value());
  ASSERT_TRUE(write_all(old / "top", "x").has_value());
  // The link leads out of the tree, to a file the repair must not reach through it.
  std::filesystem::create_symlink("/etc/hostname", old / "link");
  // The modes are set by hand because those of freshly made files depend on the umask.
  for (const auto& path : {old, old / "localstorage"}) std::filesystem::permissions(path, std::filesystem::perms(0755));
  for (const auto& path : {old / "top", old / "localstorage" / "page.sqlite3"})
    std::filesystem::permissions(path, std::filesystem::perms(0644));
  ASSERT_TRUE(make_private_tree(old).has_value());
  EXPECT_EQ(std::filesystem::status(old).permissions(), std::filesystem::perms(0700));
  EXPECT_EQ(std::filesystem::status(old / "localstorage").permissions(), std::filesystem::perms(0700));
  EXPECT_EQ(std::filesystem::status(old / "top").permissions(), std::filesystem::perms(0600));
  EXPECT_EQ(std::filesystem::status(old / "localstorage" / "page.sqlite3").permissions(),
            std::filesystem::perms(0600));
  // status() follows links, so this looks at the link's target itself.
  EXPECT_NE(std::filesystem::status("/etc/hostname").permissions(), std::filesystem::perms(0600));
}

}  // namespace
}  // namespace quorvanta::support::files
