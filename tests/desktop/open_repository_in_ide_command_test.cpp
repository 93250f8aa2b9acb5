#include <gtest/gtest.h>

#include "desktop/recording_programs.hpp"
#include "support/git_fixture.hpp"
#include "support/test_app.hpp"

namespace quorvanta::desktop {
namespace {

TEST(OpenRepositoryInIdeCommand, OpensTheWorkingTreeOfTheRepository) {
  testing::GitFixture repo;
  repo.commit("first", {{"a.txt", "1\n"}});
  std::filesystem::create_directories(repo.path() / "sub");
  testing::RecordingPrograms programs;
  programs.install("code");
  testing::TestApp app;

  const auto opened = app.call("open_repository_in_ide",
                               {{"path", (repo.path() / "sub").string()}, {"idePath", " code "}});
  ASSERT_TRUE(opened) << opened.error();
  const auto calls = programs.wait_for_calls(1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], std::vector<std::string>{std::filesystem::canonical(repo.path()).string()});

  const auto missing = app.call("open_repository_in_ide",
                                {{"path", (repo.root() / "nowhere").string()}, {"idePath", "code"}});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("repository path does not exist: ")) << missing.error();
}

}  // namespace
}  // namespace quorvanta::desktop
