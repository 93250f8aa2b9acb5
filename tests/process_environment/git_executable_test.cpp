/*
 * Checks which Git executable git_command picks when several are on offer. The order shown is the
 * configured path, then QUORVANTA_GIT, then the portable Git, then a search of the augmented path.
 * A source that is set but unusable ends the choice with an error instead of passing it on to the
 * next. The fixture lays out one script per source, and each test switches on those it needs and
 * compares the answer as text.
 */
#include <gtest/gtest.h>

#include "bundled_git/bundled_git.hpp"
#include "process_environment/process_environment.hpp"
#include "support/fixture_bundle.hpp"
#include "support/scoped_environment.hpp"
#include "support/stand_in.hpp"
#include "support/process_scopes.hpp"
#include "support/temp_directory.hpp"
#include "tool_configuration/tool_configuration.hpp"

namespace quorvanta::process_environment {
namespace {

using quorvanta::testing::ScopedEnvironment;
using quorvanta::testing::ScopedToolConfiguration;
using quorvanta::testing::ScopedPortableGit;
using quorvanta::testing::TempDirectory;
using quorvanta::testing::write_script;

class GitExecutableChoice : public ::testing::Test {
 protected:
  // The shell prints nothing, so the search depends on PATH and the fixed directories alone. The
  // scripts under named and configured stay unused until a test points at them.
  void SetUp() override {
    write_script(directory_ / "shell", "exit 0\n");
    write_script(directory_ / "on-path/git", "exit 0\n");
    write_script(directory_ / "named/git", "exit 0\n");
    write_script(directory_ / "configured/git", "exit 0\n");
    environment_.set("SHELL", (directory_ / "shell").string())
        .set("PATH", (directory_ / "on-path").string() + ":/usr/bin:/bin")
        .unset("QUORVANTA_GIT")
        .unset("QUORVANTA_BUNDLED_GIT_DIR");
  }

  // Initializes the configuration on the first call only; later calls change the path in the
  // existing state, under its lock. A failed ASSERT_TRUE leaves just this helper, not the test
  // that called it.
  void configure_git_path(const std::filesystem::path& path) {
    if (!tool_configuration::state()) tool_configuration::initialize(directory_ / "config");
    auto state = tool_configuration::state();
    ASSERT_TRUE(state);
    state->get().lock()->config.git_path = path;
  }

  // Folds success and failure into one string, so a test can compare either with a single
  // EXPECT_EQ.
  static std::string chosen() {
    auto command = git_command();
    return command ? command->program.string() : "error: " + command.error();
  }

  TempDirectory directory_;
  ScopedEnvironment environment_;
  ScopedToolConfiguration tool_configuration_scope_;
  ScopedPortableGit portable_git_scope_;
};

TEST_F(GitExecutableChoice, WithoutThePortableGitSetUpTheAugmentedPathIsSearched) {
  EXPECT_EQ(chosen(), (directory_ / "on-path/git").string());
}

TEST_F(GitExecutableChoice, AConfiguredPathComesFirstAndIsNeverReplaced) {
  environment_.set("QUORVANTA_GIT", (directory_ / "named/git").string());
  configure_git_path(directory_ / "configured/git");
  EXPECT_EQ(chosen(), (directory_ / "configured/git").string());

  // A directory and a missing file are both refused, although QUORVANTA_GIT still names a script
  // that would work.
  for (const auto& unusable : {directory_ / "configured", directory_ / "missing"}) {
    configure_git_path(unusable);
    EXPECT_EQ(chosen(), "error: Configured Git executable is unavailable") << unusable;
  }
}

TEST_F(GitExecutableChoice, QuorvantaGitComesBeforeThePortableGit) {
  quorvanta::testing::write_fixture_bundle(directory_ / "resources/bundled-git");
  bundled_git::initialize(directory_ / "resources", quorvanta::testing::fixture_manifest());
  // Makes sure a portable Git really is available; otherwise the results below would not show that
  // QUORVANTA_GIT comes before it.
  ASSERT_TRUE(bundled_git::selected().value());

  environment_.set("QUORVANTA_GIT", (directory_ / "missing").string());
  EXPECT_EQ(chosen(), "error: QUORVANTA_GIT does not point to an executable file: " +
                          (directory_ / "missing").string());
  // Failures are not cached: the next Git run looks again.
  environment_.set("QUORVANTA_GIT", (directory_ / "named/git").string());
  EXPECT_EQ(chosen(), (directory_ / "named/git").string());
}

TEST_F(GitExecutableChoice, AFailedPortableGitIsReportedAndThePathIsNotSearched) {
  // This resource directory is never created, so the payload cannot be found. on-path/git exists
  // all the same and must not be used in its place.
  bundled_git::initialize(directory_ / "no-resources", quorvanta::testing::fixture_manifest());
  EXPECT_EQ(chosen(),
            "error: Bundled Git payload is unavailable; select a custom/system Git in Tools or "
            "reinstall");
}

TEST_F(GitExecutableChoice, ADeletedCachedExecutableIsLookedForAgain) {
  write_script(directory_ / "later/git", "exit 0\n");
  environment_.set("PATH",
                   (directory_ / "on-path").string() + ":" + (directory_ / "later").string());
  EXPECT_EQ(chosen(), (directory_ / "on-path/git").string());
  // PATH stays the same and no new cache generation is started: the missing file alone must cause
  // the new search, which then reaches the second directory.
  std::filesystem::remove(directory_ / "on-path/git");
  EXPECT_EQ(chosen(), (directory_ / "later/git").string());
}

}  // namespace
}  // namespace quorvanta::process_environment
