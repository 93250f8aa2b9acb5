// A repository that names its own merge driver for a file both sides
// changed: the merge's preview, a read the program makes for the dialog,
// starts none of it; the user's merge runs it as Git does.

#include <gtest/gtest.h>

#include <filesystem>

#include "merge_actions/merge_repository.hpp"
#include "support/stand_in.hpp"

namespace quorvanta::merge_actions {
namespace {

namespace fs = std::filesystem;

TEST(RepositoryMergeDriver, ThePreviewStartsNoneAndTheUsersMergeRunsIt) {
  testing::MergeRepository repo;
  const auto markers = repo.root().path() / "markers";
  fs::create_directories(markers);
  const auto driver = repo.root().path() / "driver";
  // Keeps this side's text and reports a clean merge.
  testing::write_script(driver, "echo > \"" + markers.string() + "/driver-$$\"\nexit 0\n");
  testing::write_file(repo.path() / ".git" / "info" / "attributes", "c.txt merge=mine\n");
  repo.git({"config", "merge.mine.driver", driver.string() + " %O %A %B"});

  const auto plan = repo.plan("clash");
  ASSERT_TRUE(plan.has_value()) << plan.error();
  EXPECT_TRUE(fs::is_empty(markers));

  const auto merged = repo.merge("clash", *plan, "default", "clash");
  ASSERT_TRUE(merged.has_value()) << merged.error();
  EXPECT_FALSE(fs::is_empty(markers));
  EXPECT_EQ(testing::read_file(repo.path() / "c.txt"), "ours\n");
}

}  // namespace
}  // namespace quorvanta::merge_actions
