#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

#include "support/build_paths.hpp"
#include "app_diagnostics/app_diagnostics.hpp"
#include "bundled_git/bundled_git.hpp"
#include "git_command/git_command.hpp"
#include "process_environment/discovery_cache.hpp"
#include "process_environment/process_environment.hpp"
#include "support/fixture_bundle.hpp"
#include "support/process_scopes.hpp"
#include "support/git_fixture.hpp"
#include "support/scoped_environment.hpp"
#include "support/stand_in.hpp"
#include "support/temp_directory.hpp"

namespace quorvanta::bundled_git {
namespace {

namespace fs = std::filesystem;
using quorvanta::testing::fixture_manifest;
using quorvanta::testing::kFixtureDigest;
using quorvanta::testing::ScopedEnvironment;
using quorvanta::testing::TempDirectory;
using quorvanta::testing::write_file;
using quorvanta::testing::write_fixture_bundle;
using quorvanta::testing::write_script;

std::string metadata(std::string_view members) { return "{" + std::string(members) + "}"; }

TEST(BundleLoad, RefusesAnIncompleteOrForeignDistributionWithItsText) {
  constexpr std::string_view kPin =
      R"("schemaVersion": 1, "target": "linux-x64", "artifactSha256": "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef")";
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> damage;
    std::string manifest;
    std::string expected;
  };
  const std::string kMissing = "; select a custom/system Git in Tools or reinstall";
  const Case cases[] = {
      {"no directory", [](const fs::path& root) { fs::remove_all(root); }, fixture_manifest(),
       "Bundled Git payload is unavailable; select a custom/system Git in Tools or reinstall"},
      {"no metadata", [](const fs::path& root) { fs::remove(root / "quorvanta-bundle.json"); },
       fixture_manifest(), "Bundled Git metadata is missing"},
      {"a member twice",
       [&](const fs::path& root) {
         write_file(root / "quorvanta-bundle.json",
                    metadata(std::string(kPin) + R"(, "target": "linux-x64")"));
       },
       fixture_manifest(), "Invalid bundled Git metadata"},
      {"schema version as text",
       [](const fs::path& root) {
         write_file(root / "quorvanta-bundle.json",
                    R"({"schemaVersion": "1", "target": "linux-x64", "artifactSha256": "x"})");
       },
       fixture_manifest(), "Invalid bundled Git metadata"},
      {"manifest without a linux-x64 digest", [](const fs::path&) {},
       R"({"targets": {"linux-x64": {"sha256": null}}})", "Unsupported bundled Git target"},
      {"schema version 2",
       [](const fs::path& root) {
         write_file(root / "quorvanta-bundle.json",
                    R"({"schemaVersion": 2, "target": "linux-x64", "artifactSha256": ")" +
                        std::string(kFixtureDigest) + R"("})");
       },
       fixture_manifest(), "Bundled Git target or artifact pin does not match this application"},
      {"another target",
       [](const fs::path& root) {
         write_file(root / "quorvanta-bundle.json",
                    R"({"schemaVersion": 1, "target": "linux-arm64", "artifactSha256": ")" +
                        std::string(kFixtureDigest) + R"("})");
       },
       fixture_manifest(), "Bundled Git target or artifact pin does not match this application"},
      {"another digest", [](const fs::path&) {}, fixture_manifest(std::string(64, 'f')),
       "Bundled Git target or artifact pin does not match this application"},
      {"no etc/gitconfig", [](const fs::path& root) { fs::remove(root / "etc/gitconfig"); },
       fixture_manifest(), "Bundled Git is missing etc/gitconfig" + kMissing},
      {"no ssl/cacert.pem", [](const fs::path& root) { fs::remove(root / "ssl/cacert.pem"); },
       fixture_manifest(), "Bundled Git is missing ssl/cacert.pem" + kMissing},
      {"bin/git is a directory",
       [](const fs::path& root) {
         fs::remove(root / "bin/git");
         fs::create_directories(root / "bin/git");
       },
       fixture_manifest(), "Invalid bundled Git component bin/git"},
      {"a symbolic link out of the distribution",
       [](const fs::path& root) {
         fs::remove(root / "libexec/git-core/git-remote-https");
         write_file(root.parent_path() / "outside", "");
         fs::create_symlink("../../../outside", root / "libexec/git-core/git-remote-https");
       },
       fixture_manifest(), "Invalid bundled Git component libexec/git-core/git-remote-https"},
  };
  for (const auto& c : cases) {
    TempDirectory directory;
    const auto root = directory / "bundled-git";
    write_fixture_bundle(root);
    c.damage(root);
    const auto loaded = Bundle::load(root, c.manifest);
    ASSERT_FALSE(loaded) << c.name;
    EXPECT_EQ(loaded.error(), c.expected) << c.name;
  }
}

TEST(BundleLoad, AcceptsACompleteDistributionWithExtraMetadataAndInternalLinks) {
  TempDirectory directory;
  const auto root = directory / "bundled-git";
  write_fixture_bundle(root);
  write_file(
      root / "quorvanta-bundle.json",
      R"({"schemaVersion": 1, "target": "linux-x64", "gitVersion": "2.39.5", "artifactSha256": ")" +
          std::string(kFixtureDigest) + R"("})");
  fs::rename(root / "libexec/git-core/git-remote-https", root / "libexec/git-core/git-remote-http");
  fs::create_symlink("git-remote-http", root / "libexec/git-core/git-remote-https");
  fs::create_symlink(root, directory / "link-to-bundle");

  const auto loaded = Bundle::load(directory / "link-to-bundle", fixture_manifest());
  ASSERT_TRUE(loaded) << loaded.error();
  const auto canonical = fs::canonical(root);
  EXPECT_EQ(loaded->root, canonical);
  EXPECT_EQ(loaded->git_path, canonical / "bin/git");
  EXPECT_EQ(loaded->exec_path, canonical / "libexec/git-core");
  EXPECT_EQ(loaded->template_dir, canonical / "share/git-core/templates");
  EXPECT_EQ(loaded->path_dirs,
            (std::vector<fs::path>{canonical / "bin", canonical / "libexec/git-core"}));
}

TEST(BundleConfigure, PutsTheDistributionFirstOnPathAndKeepsInheritedGitVariables) {
  TempDirectory directory;
  write_fixture_bundle(directory / "bundled-git");
  const auto bundle = Bundle::load(directory / "bundled-git", fixture_manifest()).value();
  ScopedEnvironment environment;
  environment.set("GIT_EXEC_PATH", "/preset/exec").set("PREFIX", "").unset("GIT_TEMPLATE_DIR");

  support::ProcessSpec command;
  command.set_env("PATH", "stale");
  ASSERT_TRUE(bundle.configure(command, "/a:/b"));
  EXPECT_EQ(command.environment_value("PATH"),
            bundle.root.string() + "/bin:" + bundle.root.string() + "/libexec/git-core:/a:/b");
  EXPECT_EQ(command.environment_value("GIT_EXEC_PATH"), "/preset/exec");
  EXPECT_EQ(command.environment_value("PREFIX"), "");
  EXPECT_EQ(command.environment_value("GIT_TEMPLATE_DIR"), bundle.template_dir.string());

  EXPECT_EQ(bundle.configure(command, "/a:/b").has_value(), true);
  Bundle colon = bundle;
  colon.path_dirs.front() = "/odd:dir";
  EXPECT_EQ(colon.configure(command, "/a").error(), "path segment contains separator `:`");
}

TEST(BundleInitialize, KeepsTheFirstOutcomeLogsItAndAdvancesTheGeneration) {
  const quorvanta::testing::ScopedPortableGit portable_git;  // chosen afresh, then put back
  TempDirectory directory;
  ScopedEnvironment environment;
  environment.unset("QUORVANTA_BUNDLED_GIT_DIR");
  const quorvanta::testing::ScopedDiagnosticsSwitches diagnostics_switches;
  const std::string arguments[] = {"quorvanta", "-v"};
  app_diagnostics::initialize(directory / "config", arguments);
  EXPECT_FALSE(selected());

  const auto generation = discovery_cache::current();
  initialize(directory / "resources", fixture_manifest());
  EXPECT_EQ(selected().value().error(),
            "Bundled Git payload is unavailable; select a custom/system Git in Tools or reinstall");
  EXPECT_NE(quorvanta::testing::read_file(*app_diagnostics::log_file_path())
                .find(" bundled_git target=linux-x64 available=false\n"),
            std::string::npos);

  write_fixture_bundle(directory / "resources/bundled-git");
  initialize(directory / "resources", fixture_manifest());
  EXPECT_FALSE(selected().value()) << "the first outcome stays";
  EXPECT_EQ(discovery_cache::current(), generation + 2);
}

TEST(BundleInitialize, ARelativeOverrideCountsFromTheWorkingDirectory) {
  const quorvanta::testing::ScopedPortableGit portable_git;  // chosen afresh, then put back
  TempDirectory directory;
  write_fixture_bundle(directory / "elsewhere/portable");
  ScopedEnvironment environment;
  environment.set("QUORVANTA_BUNDLED_GIT_DIR", "elsewhere/portable");
  {
    const quorvanta::testing::ScopedCurrentDirectory in_directory(directory.path());
    initialize(directory / "resources-without-git", fixture_manifest());
  }
  const auto outcome = selected().value();
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(outcome->root, fs::canonical(directory / "elsewhere/portable"));
}

// The whole way: set-up finds the distribution, and a Git run uses its git
// with its environment.
TEST(BundleEndToEnd, GitRunsThroughThePortableGit) {
  const quorvanta::testing::ScopedPortableGit portable_git;  // chosen afresh, then put back
  quorvanta::testing::GitFixture repo;
  repo.commit("first", {{"a.txt", "1\n"}});
  ScopedEnvironment environment;
  write_script(repo.root() / "shell", "exit 0\n");
  environment.set("SHELL", (repo.root() / "shell").string())
      .unset("QUORVANTA_GIT")
      .unset("QUORVANTA_BUNDLED_GIT_DIR")
      .unset("GIT_EXEC_PATH");
  const auto resources = repo.root() / "resources";
  write_fixture_bundle(resources / "bundled-git");
  initialize(resources, fixture_manifest());

  const auto root = fs::canonical(resources / "bundled-git");
  EXPECT_EQ(process_environment::git_command().value().program, root / "bin/git");
  EXPECT_EQ(git_command::run_stdout(repo.path(), {"--exec-path"}).value(),
            (root / "libexec/git-core").string() + "\n");
  repo.commit("second", {{"b.txt", "2\n"}});
  write_file(repo.path() / "a.txt", "changed\n");
  EXPECT_EQ(git_command::run(repo.path(), {"status", "--porcelain"}).value(), "M a.txt");
}

// The distribution this build assembled next to the executable matches the
// pin compiled into it, and Git runs from it with its own templates.
TEST(BundleEndToEnd, TheBuiltDistributionMatchesTheCompiledPin) {
  const quorvanta::testing::ScopedPortableGit portable_git;  // chosen afresh, then put back
  const auto resources = testing::application_executable().parent_path();
  if (!fs::exists(resources / "bundled-git")) {
    // A CI run must assemble it: there the missing step fails the run.
    const char* ci = std::getenv("CI");
    if (ci != nullptr && std::string_view(ci) == "true") {
      FAIL() << "this build has no portable Git, and a run with CI=true may not skip";
    }
    GTEST_SKIP() << "this build has no portable Git (Debian's packages were out of reach)";
  }
  TempDirectory directory;
  ScopedEnvironment environment;
  write_script(directory / "shell", "exit 0\n");
  environment.set("SHELL", (directory / "shell").string())
      .set("HOME", directory.path().string())
      .unset("QUORVANTA_BUNDLED_GIT_DIR")
      .unset("QUORVANTA_GIT")
      .unset("GIT_TEMPLATE_DIR");
  initialize(resources);
  const auto outcome = selected().value();
  ASSERT_TRUE(outcome) << outcome.error();

  const auto initialized = git_command::run(directory.path(), {"init", "-q", "repo"});
  ASSERT_TRUE(initialized) << initialized.error().message();
  EXPECT_TRUE(fs::is_regular_file(directory / "repo/.git/hooks/pre-commit.sample"));
  EXPECT_EQ(git_command::run_stdout(directory / "repo", {"--exec-path"}).value(),
            outcome->exec_path.string() + "\n");
}

}  // namespace
}  // namespace quorvanta::bundled_git
