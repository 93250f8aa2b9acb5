/*
 * Checks how the tool settings travel between onboarding.json, the state shared by the whole
 * process and the getters that read it. initialize() loads the file from a directory, state()
 * hands out the mutex around the result, and save() writes a state back as JSON. Tests that touch
 * the shared state first take a ScopedToolConfiguration, since only the first initialize() counts.
 * The tests of save() that build their own ConfigurationState need neither.
 */
#include "tool_configuration/tool_configuration.hpp"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "support/process_scopes.hpp"
#include "support/temp_directory.hpp"

namespace quorvanta::tool_configuration {
namespace {

using quorvanta::testing::read_file;
using quorvanta::testing::TempDirectory;
using quorvanta::testing::write_file;

// The exact bytes of a saved default state: fixed key order, two-space indent, unset values
// written as null, and no line feed at the end. FailureLeavesTheOldFile also uses it as the old
// content that must survive.
constexpr std::string_view kNothingSet =
    "{\n"
    "  \"gitPath\": null,\n"
    "  \"forceGitCliReads\": false,\n"
    "  \"ghPath\": null,\n"
    "  \"githubSshKey\": null\n"
    "}";

struct LoadCase {
  // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
  // and underscores.
  std::string name;
  std::map<std::string, std::string> files;  // in the configuration directory
  ToolConfig expected;
  // True only for the empty directory; one of the application's other files is enough to make it
  // false, even without onboarding.json.
  bool first_run;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LoadCase; otherwise a failure would print the case as raw bytes.
void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.name; }

class ToolConfigurationLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(ToolConfigurationLoad, ReadsOnboardingFileAndFirstRunFlag) {
  // Must come before initialize(): a state left by another case would win over the one loaded
  // here.
  const quorvanta::testing::ScopedToolConfiguration held_by_the_process;
  const LoadCase& c = GetParam();
  TempDirectory directory;
  for (const auto& [name, content] : c.files) write_file(directory / name, content);

  initialize(directory.path());

  auto mutex = state();
  ASSERT_TRUE(mutex) << mutex.error();
  // The guard holds the lock to the end of the test, so all the fields compared below belong to
  // one state.
  auto guard = mutex->get().lock();
  EXPECT_EQ(guard->file, directory / "onboarding.json");
  EXPECT_EQ(guard->first_run, c.first_run);
  EXPECT_EQ(guard->config.git_path, c.expected.git_path);
  EXPECT_EQ(guard->config.force_git_cli_reads, c.expected.force_git_cli_reads);
  EXPECT_EQ(guard->config.gh_path, c.expected.gh_path);
  EXPECT_EQ(guard->config.github_ssh_key, c.expected.github_ssh_key);
  // Loading never rewrites what it found.
  for (const auto& [name, content] : c.files) EXPECT_EQ(read_file(directory / name), content);
}

const ToolConfig kDefaults{};
// Fields left out of the designated initializers keep their defaults, so a file that sets one key
// is expected to leave the others alone.
const ToolConfig kOnlyGit{.git_path = "/opt/git/bin/git"};
const ToolConfig kEverything{.git_path = "/opt/git/bin/git",
                             .force_git_cli_reads = true,
                             .gh_path = "/usr/local/bin/gh",
                             .github_ssh_key = "/home/me/.ssh/id_ed25519"};

// A file is taken whole or not at all. GitPathNumber holds a valid forceGitCliReads of true next
// to the bad gitPath, yet the expected value is the default false; a repeated key likewise yields
// neither /a/git nor /b/git. Unknown keys are skipped without spoiling the rest, and key order is
// free. An unusable onboarding.json still means that this is not the first run.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToolConfigurationLoad,
    ::testing::Values(
        LoadCase{"FreshDirectory", {}, kDefaults, true},
        LoadCase{"OnlyOperationLog", {{"git-operation-log.json", "{}"}}, kDefaults, false},
        LoadCase{"OnlyRepositories", {{"repositories.json", "{}"}}, kDefaults, false},
        LoadCase{"EmptyFile", {{"onboarding.json", ""}}, kDefaults, false},
        LoadCase{"EmptyArray", {{"onboarding.json", "[]"}}, kDefaults, false},
        LoadCase{"Null", {{"onboarding.json", "null"}}, kDefaults, false},
        LoadCase{"OnlyGitPath",
                 {{"onboarding.json", R"({"gitPath": "/opt/git/bin/git"})"}},
                 kOnlyGit,
                 false},
        LoadCase{"AnyOrderAndExtraKey",
                 {{"onboarding.json",
                   R"({"theme": [1, {"x": 2}], "githubSshKey": "/home/me/.ssh/id_ed25519",
                       "ghPath": "/usr/local/bin/gh", "forceGitCliReads": true,
                       "gitPath": "/opt/git/bin/git"})"}},
                 kEverything,
                 false},
        LoadCase{"GitPathNumber",
                 {{"onboarding.json", R"({"gitPath": 7, "forceGitCliReads": true})"}},
                 kDefaults,
                 false},
        LoadCase{"GitPathTwice",
                 {{"onboarding.json",
                   R"({"gitPath": "/a/git", "forceGitCliReads": true, "gitPath": "/b/git"})"}},
                 kDefaults,
                 false},
        LoadCase{"ForceAsText",
                 {{"onboarding.json", R"({"forceGitCliReads": "yes"})"}},
                 kDefaults,
                 false},
        LoadCase{"TextAfterObject",
                 {{"onboarding.json", R"({"gitPath": "/opt/git/bin/git"} {})"}},
                 kDefaults,
                 false}),
    [](const auto& info) { return info.param.name; });

TEST(ToolConfigurationLoadOnce, SecondInitializeKeepsTheFirstState) {
  const quorvanta::testing::ScopedToolConfiguration held_by_the_process;
  TempDirectory first;
  TempDirectory second;
  write_file(first / "onboarding.json", R"({"gitPath": "/first/git"})");
  write_file(second / "onboarding.json", R"({"gitPath": "/second/git", "ghPath": "/second/gh"})");

  initialize(first.path());
  initialize(second.path());

  EXPECT_EQ(configured_git_path(), std::filesystem::path("/first/git"));
  // The second file sets ghPath and the first does not, so an empty answer shows that the two were
  // not merged.
  EXPECT_EQ(configured_gh_path(), std::nullopt);
  EXPECT_EQ(state()->get().lock()->file, first / "onboarding.json");
}

TEST(ToolConfigurationAccess, BeforeInitializeNothingIsConfigured) {
  const quorvanta::testing::ScopedToolConfiguration held_by_the_process;
  auto missing = state();
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Tool configuration is not initialized");
  EXPECT_EQ(configured_git_path(), std::nullopt);
  EXPECT_EQ(configured_gh_path(), std::nullopt);
  // Unlike the path getters, this one can report an error. A missing state is not one: the outer
  // result succeeds and the optional inside it is empty.
  auto key = github_ssh_key();
  ASSERT_TRUE(key);
  EXPECT_EQ(*key, std::nullopt);
}

TEST(ToolConfigurationAccess, GettersCopyValuesAndAnswerPoisonedLock) {
  const quorvanta::testing::ScopedToolConfiguration held_by_the_process;
  TempDirectory directory;
  write_file(directory / "onboarding.json",
             R"({"gitPath": "/g", "ghPath": "/h", "githubSshKey": "/k"})");
  initialize(directory.path());
  EXPECT_EQ(configured_git_path(), std::filesystem::path("/g"));
  EXPECT_EQ(configured_gh_path(), std::filesystem::path("/h"));
  auto key_before = github_ssh_key();
  ASSERT_TRUE(key_before);
  EXPECT_EQ(*key_before, std::filesystem::path("/k"));

  // A writer fails while holding the lock.
  EXPECT_THROW(
      {
        auto guard = state()->get().lock();
        guard->config.git_path = "/half/changed";
        throw std::runtime_error("writer failed");
      },
      std::runtime_error);

  // The path getters have no way to report the poisoned lock, so they answer as if nothing were
  // set; neither the old /g nor the half-made change gets out. github_ssh_key() passes the error
  // on instead.
  EXPECT_EQ(configured_git_path(), std::nullopt);
  EXPECT_EQ(configured_gh_path(), std::nullopt);
  auto key = github_ssh_key();
  ASSERT_FALSE(key);
  EXPECT_EQ(key.error(), "poisoned lock: another task failed inside");
}

TEST(ToolConfigurationSave, WritesGoldenBytesIntoNewDirectoryWithoutTemporaryLeft) {
  TempDirectory root;
  const auto directory = root / "config" / "quorvanta";
  // Neither config nor quorvanta exists yet, so save() has to create both levels. The first-run
  // flag is part of the state but has no key in the file.
  const ConfigurationState nothing_set{directory / "onboarding.json", {}, true};

  ASSERT_TRUE(save(nothing_set));

  EXPECT_EQ(read_file(directory / "onboarding.json"), kNothingSet);
  // The new text goes through this sibling file, which must be gone once save() succeeds.
  EXPECT_FALSE(std::filesystem::exists(directory / "onboarding.tmp"));

  // This second save goes to the same path and shows that an existing file is replaced completely.
  const ConfigurationState everything{directory / "onboarding.json", kEverything, false};
  ASSERT_TRUE(save(everything));
  EXPECT_EQ(read_file(directory / "onboarding.json"),
            "{\n"
            "  \"gitPath\": \"/opt/git/bin/git\",\n"
            "  \"forceGitCliReads\": true,\n"
            "  \"ghPath\": \"/usr/local/bin/gh\",\n"
            "  \"githubSshKey\": \"/home/me/.ssh/id_ed25519\"\n"
            "}");
  EXPECT_FALSE(std::filesystem::exists(directory / "onboarding.tmp"));
}

TEST(ToolConfigurationSave, WriterRoundTripDropsUnknownKeys) {
  const quorvanta::testing::ScopedToolConfiguration held_by_the_process;
  TempDirectory directory;
  write_file(directory / "onboarding.json", R"({"gitPath": "/opt/git/bin/git", "theme": "dark"})");
  initialize(directory.path());

  {
    // Changing and saving under one guard keeps other writers out between the two steps. save()
    // gets the locked state itself, and the braces release the lock before the file is checked.
    auto guard = state()->get().lock();
    guard->config.force_git_cli_reads = true;
    ASSERT_TRUE(save(*guard));
  }

  // The file is written anew from the known settings, so "theme", which has no field in the state,
  // is lost.
  EXPECT_EQ(read_file(directory / "onboarding.json"),
            "{\n"
            "  \"gitPath\": \"/opt/git/bin/git\",\n"
            "  \"forceGitCliReads\": true,\n"
            "  \"ghPath\": null,\n"
            "  \"githubSshKey\": null\n"
            "}");
}

TEST(ToolConfigurationSave, FailureLeavesTheOldFile) {
  TempDirectory directory;
  write_file(directory / "onboarding.json", kNothingSet);
  // The temporary sibling cannot be created where a directory stands.
  std::filesystem::create_directory(directory / "onboarding.tmp");

  // The state to save differs from the file in every setting, so even a partial write would show
  // in the last check.
  auto saved = save(ConfigurationState{directory / "onboarding.json", kEverything, false});

  ASSERT_FALSE(saved);
  EXPECT_FALSE(saved.error().empty());
  EXPECT_EQ(read_file(directory / "onboarding.json"), kNothingSet);
}

}  // namespace
}  // namespace quorvanta::tool_configuration
