#include "desktop/ide_applications.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "desktop/recording_programs.hpp"
#include "support/scoped_environment.hpp"
#include "support/temp_directory.hpp"
#include "support/test_app.hpp"

namespace quorvanta::desktop {
namespace {

namespace fs = std::filesystem;
using repository::RepositoryError;
using testing::TempDirectory;

struct DesktopIdeDiscovery : ::testing::Test {
  TempDirectory root;
  testing::ScopedEnvironment environment;
  testing::TestApp app;

  // An empty file is enough: discovery tests existence only.
  fs::path place(const fs::path& directory, std::string_view program) {
    testing::write_file(root / directory / program, "");
    return root / directory / program;
  }
  std::string dir(std::string_view name) const { return (root / name).string(); }
};

IdeApplication ide(std::string name, const fs::path& path, std::vector<std::string> aliases = {}) {
  return IdeApplication{std::move(name), path.string(), std::move(aliases)};
}

TEST_F(DesktopIdeDiscovery, ListsFoundProgramsOnceInByteOrderOfTheirPaths) {
  const auto code = place("usr/bin", "code");
  const auto zed = place("opt/zed/bin", "zed");
  place("later", "code");  // shadowed by the earlier directory
  environment.set("PATH", dir("opt/nothing-here") + ":" + dir("usr/bin") + ":" +
                              dir("opt/zed/bin") + ":" + dir("usr/bin") + ":" + dir("later"));
  // Zed under /opt/... sorts before Visual Studio Code under /usr/...
  EXPECT_EQ(installed_ide_applications(),
            (std::vector{ide("Zed", zed), ide("Visual Studio Code", code)}));
}

TEST_F(DesktopIdeDiscovery, PathIsKeptAsSpelledInPath) {
  place("bin", "subl");
  environment.set("PATH", dir("bin") + "/./");
  EXPECT_EQ(installed_ide_applications(),
            (std::vector{ide("Sublime Text", dir("bin") + "/./subl")}));
}

TEST_F(DesktopIdeDiscovery, WithoutPathNothingIsFound) {
  place("bin", "code");
  environment.unset("PATH");
  EXPECT_TRUE(installed_ide_applications().empty());
}

Json listed(std::vector<IdeApplication> applications) { return Json(std::move(applications)); }

TEST_F(DesktopIdeDiscovery, ConfiguredPathThroughALinkBecomesAnAlias) {
  const auto code = place("bin", "code");
  const auto cursor = place("bin", "cursor");
  fs::create_symlink(code, root / "my-editor");
  environment.set("PATH", dir("bin"));
  const std::string configured = (root / "my-editor").string() + " ";
  EXPECT_EQ(app.call("list_installed_ide_applications", {{"configuredPath", configured}}).value(),
            listed({ide("Visual Studio Code", code, {configured}), ide("Cursor", cursor)}));

  // Nothing configured, or nothing that resolves to a file: the list is unchanged.
  const auto unchanged = listed({ide("Visual Studio Code", code), ide("Cursor", cursor)});
  for (const Json& arguments :
       {Json::object(), Json{{"configuredPath", nullptr}}, Json{{"configuredPath", " \t"}},
        Json{{"configuredPath", (root / "missing").string()}},
        Json{{"configuredPath", root.path().string()}}}) {
    EXPECT_EQ(app.call("list_installed_ide_applications", arguments).value(), unchanged)
        << arguments.dump();
  }
}

TEST_F(DesktopIdeDiscovery, ConfiguredPathMatchingTwoRecordsChangesNothing) {
  const auto code = place("bin", "code");
  fs::create_symlink(code, root / "bin" / "codium");
  environment.set("PATH", dir("bin"));
  EXPECT_EQ(
      app.call("list_installed_ide_applications", {{"configuredPath", code.string()}}).value(),
      listed({ide("Visual Studio Code", code), ide("VSCodium", root / "bin" / "codium")}));
}

TEST(DesktopIdeRecord, AliasesAreWrittenOnlyWhenThereAreSome) {
  EXPECT_EQ(Json(ide("Zed", "/opt/zed")).dump(), R"({"name":"Zed","path":"/opt/zed"})");
  EXPECT_EQ(Json(ide("Zed", "/opt/zed", {"zed"})).dump(),
            R"({"name":"Zed","path":"/opt/zed","aliases":["zed"]})");
}

struct DesktopOpenInIde : ::testing::Test {
  testing::RecordingPrograms programs;
  TempDirectory worktree;
  WorktreeLookup has_worktree = [this](const std::string&) {
    return std::expected<std::optional<fs::path>, RepositoryError>(worktree.path());
  };

  void SetUp() override { programs.install("code"); }
};

TEST_F(DesktopOpenInIde, TrimmedProgramGetsTheWorkingTree) {
  ASSERT_TRUE(open_repository_in_ide("/repo", "  code \t", has_worktree));
  EXPECT_EQ(programs.wait_for_calls(1),
            (std::vector<std::vector<std::string>>{{worktree.path().string()}}));
}

TEST_F(DesktopOpenInIde, FailuresTravelAsGitFailures) {
  const auto blank = open_repository_in_ide("/repo", " \n ", has_worktree);
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error().message(),
            "configure an IDE command or application path first");

  // The whole text names one program; no options are split out of it.
  const auto with_option = open_repository_in_ide("/repo", "code --wait", has_worktree);
  ASSERT_FALSE(with_option);
  EXPECT_EQ(with_option.error().message(),
            "could not open IDE: No such file or directory (os error 2)");

  const auto bare = open_repository_in_ide("/repo", "code", [](const std::string&) {
    return std::expected<std::optional<fs::path>, RepositoryError>(std::nullopt);
  });
  ASSERT_FALSE(bare);
  EXPECT_EQ(bare.error().message(), "bare repositories cannot be opened in an IDE");

  const auto missing = open_repository_in_ide("/nowhere", "code", [](const std::string& path) {
    return std::expected<std::optional<fs::path>, RepositoryError>(
        std::unexpected(RepositoryError::path_not_found(path)));
  });
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), RepositoryError::path_not_found("/nowhere"));
  EXPECT_TRUE(programs.calls().empty());
}

}  // namespace
}  // namespace quorvanta::desktop
