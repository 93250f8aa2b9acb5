/*
 * Checks the answer to query_tool_compatibility, an array of four reports with git first, then
 * Claude Code, Codex and gh. The tests call use_git() first, since the constructor names no Git;
 * reports() then makes the call and row() picks one capability from a report. A row depends on
 * whether the tool is enabled and found, on its version, and on what was recorded for that same
 * version, and the tests play these against each other.
 */
#include <gtest/gtest.h>

#include "process_environment/discovery_cache.hpp"
#include "support/scoped_environment.hpp"
#include "support/stand_in.hpp"
#include "support/temp_directory.hpp"
#include "support/process_scopes.hpp"
#include "support/test_app.hpp"
#include "tool_compatibility/observations.hpp"
#include "tool_compatibility/version_gate.hpp"
#include "tool_configuration/tool_configuration.hpp"

namespace quorvanta::tool_compatibility {
namespace {

using quorvanta::testing::write_script;

// Stand-in tools: a git of a chosen version through QUORVANTA_GIT, no agents
// and no gh on a PATH of their own.
class ToolReportCommand : public ::testing::Test {
 protected:
  ToolReportCommand() {
    write_script(directory_ / "shell", "exit 0\n");
    std::filesystem::create_directories(directory_ / "bin");
    environment_.set("SHELL", (directory_ / "shell").string())
        .set("PATH", (directory_ / "bin").string() + ":/usr/bin:/bin")
        .unset("QUORVANTA_BUNDLED_GIT_DIR");
    // The configuration is set up before gh_path is changed in it. No file is at that path until a
    // test writes one, so gh starts out missing.
    tool_configuration::initialize(directory_ / "config");
    // gh is the configured path, so a gh installed on the machine stays out.
    tool_configuration::state()->get().lock()->config.gh_path = directory_ / "bin" / "gh";
  }

  std::string use_git(const std::string& version_line) {
    const auto path = directory_ / std::to_string(++count_) / "git";
    write_script(path, "echo '" + version_line + "'\n");
    environment_.set("QUORVANTA_GIT", path.string());
    discovery_cache::advance();
    return path.string();
  }

  Json reports(bool claude_enabled = true, bool refresh = false) {
    Json settings = {{"claude", {{"enabled", claude_enabled}, {"executablePath", ""}}},
                     {"codex", {{"enabled", true}, {"executablePath", ""}}}};
    auto answer = app_.call("query_tool_compatibility", {{"settings", settings}, {"refresh", refresh}});
    EXPECT_TRUE(answer) << answer.error();
    return answer ? *answer : Json::array();
  }

  static Json row(const Json& report, std::string_view id) {
    for (const auto& capability : report["capabilities"]) {
      if (capability["id"] == id) return capability;
    }
    return nullptr;
  }

  quorvanta::testing::TempDirectory directory_;
  quorvanta::testing::ScopedEnvironment environment_;
  quorvanta::testing::ScopedToolConfiguration tool_configuration_scope_;
  quorvanta::testing::TestApp app_;
  int count_ = 0;
};

TEST_F(ToolReportCommand, OldGitIsUnsupportedExceptWhereItWasSeenWorking) {
  // 2.16.6 is just under the required 2.17.0. A verdict recorded for this very version outranks
  // that minimum, so one row is supported and the other 24 are not.
  const auto git = use_git("git version 2.16.6");
  record_agent_capability("git", git, "git_untrack_paths", "supported", "Seen working.");
  // Copied, because the array returned by reports() is gone at the end of the statement.
  const Json report = reports()[0];
  EXPECT_EQ(report["status"], "detected");
  EXPECT_EQ(report["version"], "git version 2.16.6");
  EXPECT_EQ(report["capabilities"].size(), 25u);
  for (const auto& capability : report["capabilities"]) {
    if (capability["id"] == "git_untrack_paths") {
      EXPECT_EQ(capability["status"], "supported");
      EXPECT_EQ(capability["detail"], "Seen working.");
    } else {
      EXPECT_EQ(capability["status"], "unsupported") << capability["id"];
      EXPECT_EQ(capability["detail"], "Requires version 2.17.0 or newer.");
    }
  }
}

TEST_F(ToolReportCommand, UnparseableVersionsAndObservationsOfAnotherVersion) {
  // With no number to compare, the minimum is neither met nor missed, so the row is unverified.
  // The dump compares the whole row as text, key order included.
  auto git = use_git("git version unknown");
  EXPECT_EQ(row(reports()[0], "git_worktree_list").dump(),
            R"({"id":"git_worktree_list","label":"Worktree listing","status":"unverified",)"
            R"("detail":"The executable version could not be verified."})");

  git = use_git("git version 2.40.0");
  record_agent_capability("git", git, "git_push_tags_on_commit", "unsupported", "Refused.");
  EXPECT_EQ(row(reports()[0], "git_push_tags_on_commit")["status"], "unsupported");
  // The same executable upgraded: the old verdict no longer counts.
  write_script(git, "echo 'git version 2.41.0'\n");
  // Without a verdict that counts, the rows differ: worktree listing follows from the version
  // alone, pushing tags waits for its first use, and inspection waits for a repository to be
  // opened.
  const Json report = reports()[0];
  EXPECT_EQ(row(report, "git_push_tags_on_commit")["detail"],
            "Not checked yet. Using this feature verifies its compatibility.");
  EXPECT_EQ(row(report, "git_worktree_list")["detail"], "Available in this tool version.");
  EXPECT_EQ(row(report, "git_repository_inspection")["detail"], "Open a repository to verify basic Git access.");
}

TEST_F(ToolReportCommand, DisabledAndMissingTools) {
  use_git("git version 2.40.0");
  // Only Claude Code is switched off. Its report then has a null path and version but still lists
  // its seven capabilities.
  const Json all = reports(false);
  ASSERT_EQ(all.size(), 4u);
  const Json& claude = all[1];
  EXPECT_EQ(claude["status"], "disabled");
  EXPECT_EQ(claude["message"], "Disabled in Settings.");
  EXPECT_EQ(claude["path"], nullptr);
  EXPECT_EQ(claude["version"], nullptr);
  EXPECT_EQ(claude["capabilities"].size(), 7u);
  for (const auto& capability : claude["capabilities"]) {
    EXPECT_EQ(capability["status"], "disabled");
    EXPECT_EQ(capability["detail"], "Tool detection is disabled.");
  }
  const Json& gh = all[3];
  EXPECT_EQ(gh["label"], "GitHub CLI (`gh`)");
  EXPECT_EQ(gh["status"], "missing");
  EXPECT_EQ(row(gh, "gh_workflow_tags")["detail"], "Executable was not found.");

  // Found, but nothing observed yet.
  write_script(directory_ / "bin" / "gh", "echo 'gh version 2.23.0 (2023-03-06)'\n");
  // The script was written at the configured path without advancing the cache, and this report
  // must already see it. Being found does not settle gh_workflow_tags, which needs an observation.
  const Json found = reports()[3];
  EXPECT_EQ(found["status"], "detected");
  EXPECT_EQ(row(found, "gh_workflow_tags")["detail"], "Session compatibility not yet checked. Start a session to verify it.");
  EXPECT_EQ(row(found, "gh_auth_status")["label"], "github.com authentication status");
}

TEST_F(ToolReportCommand, RefreshClearsTheStatusFallback) {
  use_git("git version 2.40.0");
  // This flag is global and not part of the fixture, and it outranks the version, since 2.40.0
  // alone gives the detail expected last. The first call leaves it set; the call with refresh
  // clears it, which also keeps it from reaching later tests.
  GIT_STATUS_V1_FALLBACK = true;
  EXPECT_EQ(row(reports()[0], "git_status_porcelain_v2")["detail"],
            "Using the porcelain v1 fallback for workspace status.");
  EXPECT_EQ(row(reports(true, true)[0], "git_status_porcelain_v2")["detail"], "Available in this tool version.");
}

}  // namespace
}  // namespace quorvanta::tool_compatibility
