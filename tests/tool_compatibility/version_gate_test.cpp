/*
 * Runs the Git version check against shell scripts posing as git and pins which versions pass and
 * the exact text of each refusal. A test writes a script through the fixture, which also points
 * the environment at it, and then calls require_git() or reads the version directly with a
 * deadline in seconds. The version check remembers accepted executables across calls, so use_git()
 * must run before each new expectation. The parser is tested apart from this, on plain strings.
 */
#include "tool_compatibility/version_gate.hpp"

#include <gtest/gtest.h>

#include "process_environment/discovery_cache.hpp"
#include "support/scoped_environment.hpp"
#include "support/stand_in.hpp"
#include "support/temp_directory.hpp"
#include "tool_compatibility/version.hpp"

namespace quorvanta::tool_compatibility {
namespace {

using quorvanta::testing::ScopedEnvironment;
using quorvanta::testing::TempDirectory;
using quorvanta::testing::write_script;

class VersionGate : public ::testing::Test {
 protected:
  void SetUp() override {
    write_script(directory_ / "shell", "exit 0\n");
    environment_.set("SHELL", (directory_ / "shell").string());
  }
  // A stand-in git at a path of its own, chosen through QUORVANTA_GIT.
  std::filesystem::path use_git(std::string_view body) {
    // The counter gives each script a new path, so a result remembered for an earlier executable
    // cannot answer for this one: the first script is 1/git, the next 2/git.
    const auto path = directory_ / std::to_string(++count_) / "git";
    write_script(path, body);
    environment_.set("QUORVANTA_GIT", path.string());
    discovery_cache::advance();
    return path;
  }

  // Members are destroyed in reverse order, so environment_ goes before the directory that its
  // values point into.
  TempDirectory directory_;
  ScopedEnvironment environment_;
  int count_ = 0;
};

TEST_F(VersionGate, AcceptsGit2Point17AndNewerWithTheExactRefusals) {
  struct Case {
    const char* script;
    std::optional<std::string> refusal;
  };
  // The major number decides before the minor: 1.99.9 is refused although 99 is above 17. Blanks
  // around the first line, a carriage return and further lines do no harm. A non-zero exit
  // outweighs a good version on standard output, and the refusal quotes standard error if there is
  // any.
  const Case cases[] = {
      {"echo 'git version 2.16.6'",
       "Quorvanta requires Git 2.17 or newer; found git version 2.16.6."},
      {"echo 'git version 1.99.9'",
       "Quorvanta requires Git 2.17 or newer; found git version 1.99.9."},
      {"echo 'git version 2.17.0'", std::nullopt},
      {"echo 'git version 3.0.0'", std::nullopt},
      {"printf '  git version 2.40.1.windows.1 \\r\\nmore\\n'", std::nullopt},
      {"echo git", "Could not identify the Git version from: git"},
      {"echo 'git version 2.40.0'; echo 'broken' >&2; exit 1", "Version check failed: broken"},
      {"echo 'git version 2.40.0'; exit 1", "Version check failed."},
      {"exit 0", "The executable returned no version."},
  };
  for (const auto& c : cases) {
    use_git(c.script);
    const auto result = require_git();
    if (c.refusal) {
      ASSERT_FALSE(result) << c.script;
      EXPECT_EQ(result.error(), *c.refusal) << c.script;
    } else {
      EXPECT_TRUE(result) << c.script << ": " << result.error();
    }
  }
}

TEST_F(VersionGate, ChecksEachExecutableOnceUntilInvalidated) {
  const auto runs = directory_ / "runs";
  // Each run of the script appends one line to a file outside its own directory, so the count
  // carries on when a second script takes over below.
  use_git("echo run >> '" + runs.string() + "'\necho 'git version 2.40.0'\n");
  const auto count_runs = [&] {
    const auto text = quorvanta::testing::read_file(runs);
    return std::count(text.begin(), text.end(), '\n');
  };
  EXPECT_TRUE(require_git());
  EXPECT_TRUE(require_git());
  EXPECT_EQ(count_runs(), 1);

  GIT_STATUS_V1_FALLBACK = true;
  invalidate_git_check();
  // Invalidating also clears this process-wide flag, so what was learnt about one Git does not
  // outlive the check.
  EXPECT_FALSE(GIT_STATUS_V1_FALLBACK);
  EXPECT_TRUE(require_git());
  EXPECT_EQ(count_runs(), 2);

  // A refused Git is asked again every time.
  use_git("echo run >> '" + runs.string() + "'\necho 'git version 2.1.0'\n");
  // Only acceptance is remembered: two refusals add two runs to the two before, which makes 4.
  EXPECT_FALSE(require_git());
  EXPECT_FALSE(require_git());
  EXPECT_EQ(count_runs(), 4);
}

TEST_F(VersionGate, AVersionCommandThatHangsIsKilledAtTheDeadline) {
  // With exec, sleep takes over the script's own process, so killing that process leaves no
  // sleeping child behind.
  const auto git = use_git("exec /bin/sleep 60\n");
  const auto began = std::chrono::steady_clock::now();
  const auto version = read_version_with_timeout(git, 1);
  // The deadline is 1 second and the sleep 60, so a limit of 10 leaves room for a slow machine and
  // still proves the kill.
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10));
  ASSERT_FALSE(version);
  EXPECT_EQ(version.error(), "Version check for " + git.string() + " timed out after 1 seconds.");
}

TEST_F(VersionGate, VersionTextsAreCutAtA160Characters) {
  std::string long_line;
  for (int index = 0; index < 200; ++index) long_line += "\u00e9";
  const auto git = use_git("echo '" + long_line + "'\n");
  const auto version = read_version_with_timeout(git, 5);
  ASSERT_TRUE(version) << version.error();
  // Each of these characters takes two bytes in UTF-8, so 160 characters are 320 bytes; a cut
  // counted in bytes would keep only 80 of them.
  EXPECT_EQ(*version, long_line.substr(0, 320));

  const auto missing = directory_ / "missing";
  EXPECT_EQ(read_version_with_timeout(missing, 5).error(),
            "Could not run " + missing.string() +
                " to read its version: No such file or directory (os error 2)");
}

TEST(ParseVersion, FindsTheFirstVersionNumber) {
  struct Case {
    const char* text;
    std::optional<Version> expected;
  };
  // A missing third number counts as 0, and letters touching the digits do not matter. 4294967295
  // is the largest 32-bit value; one more gives no version at all, and the search does not go on
  // to the 0.1 behind it.
  const Case cases[] = {
      {"git version 2.43.0", Version{2, 43, 0}},
      {"git version 2.39.3 (Apple Git-146)", Version{2, 39, 3}},
      {"2.17", Version{2, 17, 0}},
      {"v2.40.1.windows.1", Version{2, 40, 1}},
      {"tool build7 version 1.2", Version{1, 2, 0}},  // "build7" has no "." and is skipped
      {"git version 2.17.", std::nullopt},            // a "." right after the minor number
      {"x1.2y 3.4", Version{1, 2, 0}},
      {"4294967295.0.1", Version{4294967295u, 0, 1}},
      {"4294967296.0.1", std::nullopt},
      {"git", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_version(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace quorvanta::tool_compatibility
