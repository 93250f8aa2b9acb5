/*
 * Runs run_setup on configuration directories in different conditions and looks at its result, the
 * state left in the application handle and what is on disk. Success must leave a state that knows
 * the settings file and the startup repository; a bad operation log must give an error and leave
 * no state. The fixture supplies the application, the arguments and a temporary root.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/setup.hpp"
#include "commands/app_state.hpp"
#include "git_operation_log/git_operation_log.hpp"
#include "support/process_scopes.hpp"
#include "support/temp_directory.hpp"
#include "support/test_app.hpp"

namespace quorvanta::app {
namespace {

namespace fs = std::filesystem;

// Members are destroyed in reverse order: the application goes first, then the directory, and the
// process's choices are put back last.
struct SetUp : ::testing::Test {
  // The set-up's choices for the process, put back after the test.
  testing::ScopedApplicationSetUp held_by_the_process;
  testing::TempDirectory root;
  testing::TestApp app;
  std::vector<std::string> arguments{"quorvanta"};

  // Reads the fixture's arguments when called, so a test that replaces them must do so first.
  std::expected<void, std::string> run(const fs::path& configuration) {
    return run_setup(app.handle, arguments, configuration, root / "resources");
  }
};

TEST_F(SetUp, AMissingConfigurationDirectoryIsNoErrorAndStaysMissing) {
  const auto configuration = root / "config" / "quorvanta";
  ASSERT_TRUE(run(configuration).has_value());
  EXPECT_NE(app.handle.state(), nullptr);
  // Looks at the parent, which was missing too, so creating either level would fail the test.
  EXPECT_FALSE(fs::exists(root / "config"));
}

TEST_F(SetUp, RegistersTheStateWithTheStartupRepository) {
  fs::create_directories(root / "repository");
  // The first path does not exist and must be skipped in favour of the second.
  arguments = {"quorvanta", (root / "missing").string(), (root / "repository").string()};
  ASSERT_TRUE(run(root / "config").has_value());
  ASSERT_NE(app.handle.state(), nullptr);
  auto store = app.handle.state()->repository_store().lock();
  EXPECT_EQ(store->settings_file(), root / "config" / "repositories.json");
  EXPECT_EQ(store->startup_repository(), root / "repository");
}

TEST_F(SetUp, AnOperationLogThatCannotBeLoadedStopsSetUpBeforeTheStateExists) {
  struct Case {
    std::string name;
    void (*make)(const fs::path& file);
  };
  // The first file is cut off in mid-object and the second is valid JSON of the wrong kind. The
  // third puts a directory in the file's place, which cannot be read as a file whatever the user's
  // permissions.
  const std::vector<Case> cases = {
      {"malformed", [](const fs::path& file) { testing::write_file(file, "{\"version\": 1,"); }},
      {"not a log", [](const fs::path& file) { testing::write_file(file, "[]"); }},
      {"unreadable", [](const fs::path& file) { fs::create_directories(file); }},
  };
  for (const auto& c : cases) {
    // A new application for each case, so a state found below could only come from this run.
    testing::TestApp fresh;
    const auto configuration = root / c.name;
    c.make(configuration / "git-operation-log.json");
    const auto result = run_setup(fresh.handle, arguments, configuration, root / "resources");
    ASSERT_FALSE(result.has_value()) << c.name;
    // The operation log's own text, unchanged.
    EXPECT_EQ(result.error(),
              git_operation_log::configure(configuration / "git-operation-log.json").error())
        << c.name;
    EXPECT_EQ(fresh.handle.state(), nullptr) << c.name;
  }
}

}  // namespace
}  // namespace quorvanta::app
