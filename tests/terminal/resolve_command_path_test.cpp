/*
 * Checks how a configured command or a default name is turned into the path of a program. The
 * fixture lays out scripts in a temporary directory and points PATH, SHELL and the working
 * directory into it. The tests then compare three lookups against that layout: the general one,
 * the one for gh with its configured path, and the yes-or-no search for several names.
 */
#include "terminal/resolve_command_path.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <unistd.h>

#include "process_environment/process_environment.hpp"
#include "support/scoped_environment.hpp"
#include "support/stand_in.hpp"
#include "support/process_scopes.hpp"
#include "support/temp_directory.hpp"
#include "tool_configuration/tool_configuration.hpp"

namespace quorvanta::terminal {
namespace {

using quorvanta::testing::ScopedEnvironment;
using quorvanta::testing::ScopedToolConfiguration;
using quorvanta::testing::TempDirectory;
using quorvanta::testing::write_script;

class ProgramLookup : public ::testing::Test {
 protected:
  // Two gh scripts exist, one on PATH and one below the working directory, so a result shows which
  // rule found it. The working directory is entered last because writing the scripts is what
  // creates it.
  void SetUp() override {
    write_script(directory_ / "shell", "exit 0\n");
    write_script(directory_ / "bin/gh", "exit 0\n");
    write_script(directory_ / "work/tools/gh", "exit 0\n");
    environment_.set("SHELL", (directory_ / "shell").string())
        .set("PATH", (directory_ / "bin").string());
    in_work_.emplace(directory_ / "work");
  }

  TempDirectory directory_;
  ScopedEnvironment environment_;
  ScopedToolConfiguration tool_configuration_scope_;
  // Declared last and so destroyed first: the working directory scope ends before the temporary
  // directory is removed.
  std::optional<quorvanta::testing::ScopedCurrentDirectory> in_work_;
};

TEST_F(ProgramLookup, ResolvesConfiguredValuesAndDefaultNames) {
  struct Case {
    std::string configured;
    std::string default_name;
    std::optional<std::filesystem::path> expected;
  };
  // A relative result stays relative, as with tools/gh. The value bin/gh fails although PATH holds
  // a gh, since no bin directory lies below the working directory.
  const Case cases[] = {
      {"   ", "gh", directory_ / "bin/gh"},  // only spaces: the default is searched
      {"", "missing-tool", std::nullopt},
      {" tools/gh ", "other", "tools/gh"},  // relative to the working directory
      {"bin/gh", "gh", std::nullopt},       // a path is never searched
      {(directory_ / "bin/gh").string(), "x", directory_ / "bin/gh"},
      {(directory_ / "bin").string(), "x", std::nullopt},  // a directory is no program
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolve_command_path(c.configured, c.default_name), c.expected)
        << "'" << c.configured << "'";
  }
}

TEST_F(ProgramLookup, AConfiguredGhPathIsUsedAloneEvenWhenGhIsOnThePath) {
  EXPECT_EQ(process_environment::gh_executable(), directory_ / "bin/gh");
  tool_configuration::initialize(directory_ / "config");
  auto state = tool_configuration::state();
  ASSERT_TRUE(state);
  // The lock is a temporary that lasts until the end of this statement, so it is no longer held
  // when gh_executable runs.
  state->get().lock()->config.gh_path = directory_ / "missing/gh";
  // A configured path that does not exist gives nothing; the gh on PATH is not used in its place.
  EXPECT_EQ(process_environment::gh_executable(), std::nullopt);
  state->get().lock()->config.gh_path = directory_ / "work/tools/gh";
  EXPECT_EQ(process_environment::gh_executable(), directory_ / "work/tools/gh");
}

TEST_F(ProgramLookup, ExecutableOnPathLooksForRegularFilesInOrder) {
  // One name that is found is enough. In the second call tools exists only as a directory below
  // the working directory, which is not on PATH.
  EXPECT_TRUE(process_environment::executable_on_path({"nothing", "gh"}));
  EXPECT_FALSE(process_environment::executable_on_path({"nothing", "tools"}));
}

}  // namespace
}  // namespace quorvanta::terminal
