#include <gtest/gtest.h>

#include "git_read_backend/git_read_backend.hpp"
#include "support/json.hpp"
#include "support/scoped_environment.hpp"
#include "support/temp_directory.hpp"
#include "support/process_scopes.hpp"
#include "support/test_app.hpp"
#include "tool_configuration/tool_configuration.hpp"

namespace quorvanta::git_read_backend {
namespace {

using quorvanta::testing::read_file;
using quorvanta::testing::ScopedEnvironment;
using quorvanta::testing::ScopedToolConfiguration;
using quorvanta::testing::TempDirectory;

std::string json_text(const Json& value) { return support::json::to_compact_text(value); }

struct StatusCase {
  std::string name;
  std::optional<std::string> read_backend;  // QUORVANTA_READ_BACKEND
  std::optional<std::string> git;           // QUORVANTA_GIT
  enum { NotInitialized, Initialized, Forced, ConfiguredGit, Poisoned } configuration;
  std::string expected;
};

void PrintTo(const StatusCase& c, std::ostream* out) { *out << c.name; }

class ReadBackendStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(ReadBackendStatus, FollowsTheEnvironmentAndTheToolConfiguration) {
  const StatusCase& c = GetParam();
  ScopedEnvironment environment;
  ScopedToolConfiguration tool_configuration_scope;
  TempDirectory directory;
  c.read_backend ? environment.set("QUORVANTA_READ_BACKEND", *c.read_backend)
                 : environment.unset("QUORVANTA_READ_BACKEND");
  c.git ? environment.set("QUORVANTA_GIT", *c.git) : environment.unset("QUORVANTA_GIT");
  if (c.configuration != StatusCase::NotInitialized) {
    tool_configuration::initialize(directory.path());
    auto& state = tool_configuration::state()->get();
    if (c.configuration == StatusCase::Forced) state.lock()->config.force_git_cli_reads = true;
    if (c.configuration == StatusCase::ConfiguredGit)
      state.lock()->config.git_path = "/usr/bin/git";
    if (c.configuration == StatusCase::Poisoned) state.poison();
  }
  EXPECT_EQ(json_text(status().to_json()), c.expected);
}

const StatusCase kStatusCases[] = {
    {"NothingSet", std::nullopt, std::nullopt, StatusCase::Initialized,
     R"({"libraryAvailable":true,"forceGitCli":false,"backend":"libgit2","environmentOverride":false,"customGitOverride":false})"},
    {"AskedForTheLibrary", "libgit2", std::nullopt, StatusCase::NotInitialized,
     R"({"libraryAvailable":true,"forceGitCli":false,"backend":"libgit2","environmentOverride":true,"customGitOverride":false})"},
    {"AskedForTheCommandLine", "cli", std::nullopt, StatusCase::Initialized,
     R"({"libraryAvailable":true,"forceGitCli":false,"backend":"cli","environmentOverride":true,"customGitOverride":false})"},
    {"LibraryInCapitals", "LIBGIT2", std::nullopt, StatusCase::Initialized,
     R"({"libraryAvailable":true,"forceGitCli":false,"backend":"cli","environmentOverride":true,"customGitOverride":false})"},
    {"EmptyChoice", "", std::nullopt, StatusCase::Initialized,
     R"({"libraryAvailable":true,"forceGitCli":false,"backend":"cli","environmentOverride":true,"customGitOverride":false})"},
    {"ChoiceThatIsNotText", "cli\xff", std::nullopt, StatusCase::Initialized,
     R"({"libraryAvailable":true,"forceGitCli":false,"backend":"libgit2","environmentOverride":false,"customGitOverride":false})"},
    {"EmptyQuorvantaGit", "libgit2", "", StatusCase::Initialized,
     R"({"libraryAvailable":true,"forceGitCli":false,"backend":"cli","environmentOverride":true,"customGitOverride":true})"},
    {"ConfiguredGit", std::nullopt, std::nullopt, StatusCase::ConfiguredGit,
     R"({"libraryAvailable":true,"forceGitCli":false,"backend":"cli","environmentOverride":false,"customGitOverride":true})"},
    {"Forced", std::nullopt, std::nullopt, StatusCase::Forced,
     R"({"libraryAvailable":true,"forceGitCli":true,"backend":"cli","environmentOverride":false,"customGitOverride":false})"},
    {"PoisonedCountsAsForced", std::nullopt, std::nullopt, StatusCase::Poisoned,
     R"({"libraryAvailable":true,"forceGitCli":true,"backend":"cli","environmentOverride":false,"customGitOverride":false})"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReadBackendStatus, ::testing::ValuesIn(kStatusCases),
                         [](const auto& info) { return info.param.name; });

class ReadBackendCommands : public ::testing::Test {
 protected:
  void SetUp() override { environment_.unset("QUORVANTA_READ_BACKEND").unset("QUORVANTA_GIT"); }
  std::string call(std::string_view name, Json arguments = Json::object()) {
    auto answer = app_.call(name, std::move(arguments));
    return answer ? json_text(*answer) : "error: " + answer.error();
  }

  ScopedEnvironment environment_;
  ScopedToolConfiguration tool_configuration_scope_;
  TempDirectory directory_;
  quorvanta::testing::TestApp app_;
};

TEST_F(ReadBackendCommands, ForcingTheCommandLineIsSavedAndAnswered) {
  tool_configuration::initialize(directory_.path());
  EXPECT_EQ(
      call("configure_git_read_backend", {{"forceGitCli", true}}),
      R"({"libraryAvailable":true,"forceGitCli":true,"backend":"cli","environmentOverride":false,"customGitOverride":false})");
  EXPECT_NE(read_file(directory_ / "onboarding.json").find(R"("forceGitCliReads": true)"),
            std::string::npos);
  EXPECT_EQ(
      call("query_git_read_backend"),
      R"({"libraryAvailable":true,"forceGitCli":true,"backend":"cli","environmentOverride":false,"customGitOverride":false})");
  EXPECT_EQ(
      call("configure_git_read_backend", {{"forceGitCli", false}}),
      R"({"libraryAvailable":true,"forceGitCli":false,"backend":"libgit2","environmentOverride":false,"customGitOverride":false})");
}

TEST_F(ReadBackendCommands, FailuresLeaveTheFlagAsItWas) {
  EXPECT_EQ(call("configure_git_read_backend", {{"forceGitCli", true}}),
            "error: Tool configuration is not initialized");

  // The configuration directory is a file: the save cannot create it.
  quorvanta::testing::write_file(directory_ / "occupied", "");
  tool_configuration::initialize(directory_ / "occupied");
  const auto refused = call("configure_git_read_backend", {{"forceGitCli", true}});
  EXPECT_EQ(refused, "error: Not a directory (os error 20)");
  EXPECT_FALSE(status().force_git_cli);

  tool_configuration::state()->get().poison();
  EXPECT_EQ(call("configure_git_read_backend", {{"forceGitCli", false}}),
            "error: poisoned lock: another task failed inside");
}

}  // namespace
}  // namespace quorvanta::git_read_backend
