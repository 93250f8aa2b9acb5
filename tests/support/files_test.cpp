#include "support/files.hpp"

#include <gtest/gtest.h>

#include <filesystem>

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
  testing::write_file(occupied / "kept", "kept");
  const auto failed = write_replacing(occupied, temporary, "lost");
  ASSERT_FALSE(failed);
  EXPECT_FALSE(failed.error().empty());
  EXPECT_FALSE(std::filesystem::exists(temporary));
  EXPECT_EQ(testing::read_file(occupied / "kept"), "kept");
}

}  // namespace
}  // namespace quorvanta::support::files
