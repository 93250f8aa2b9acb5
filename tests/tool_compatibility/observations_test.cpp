/*
 * Checks the store of what tools were seen to do. An entry belongs to a tool name, an executable
 * path and a capability, and carries the version the tool reported when it was recorded. The
 * record functions write entries, observation() reads one back, and the capability and protocol
 * checks apply an entry to the version installed now. The tools are scripts in a temporary
 * directory, so a test can upgrade one by rewriting a text file.
 */
#include "tool_compatibility/observations.hpp"

#include <gtest/gtest.h>

#include "process_environment/discovery_cache.hpp"
#include "support/scoped_environment.hpp"
#include "support/stand_in.hpp"
#include "support/temp_directory.hpp"
#include "tool_compatibility/version_gate.hpp"

namespace quorvanta::tool_compatibility {
namespace {

using quorvanta::testing::ScopedEnvironment;
using quorvanta::testing::TempDirectory;
using quorvanta::testing::write_file;
using quorvanta::testing::write_script;

class Observations : public ::testing::Test {
 protected:
  void SetUp() override {
    write_script(directory_ / "shell", "exit 0\n");
    environment_.set("SHELL", (directory_ / "shell").string());
    // A tool whose reported version is whatever the file says.
    write_file(directory_ / "version", "codex-cli 0.40.0\n");
    // The script prints the file on each run, so rewriting the file upgrades the tool while its
    // path and its own contents stay the same.
    write_script(tool_, "cat '" + (directory_ / "version").string() + "'\n");
  }

  // Declared first because tool_ builds its path from it, and members are initialized in
  // declaration order.
  TempDirectory directory_;
  ScopedEnvironment environment_;
  std::filesystem::path tool_ = directory_ / "bin/tool";
};

TEST_F(Observations, AnUnsupportedSessionProtocolBlocksOnlyTheVersionItWasSeenWith) {
  // Nothing is recorded yet, and unknown counts as available.
  EXPECT_TRUE(agent_capability_available("codex", tool_, "codex_session"));
  EXPECT_TRUE(require_agent_protocol_if_known("codex", tool_));

  record_codex_protocol_error(tool_, "thread/start", "JSON-RPC error -32602: invalid params");
  EXPECT_FALSE(agent_capability_available("codex", tool_, "codex_session"));
  EXPECT_EQ(require_agent_protocol_if_known("codex", tool_).error(),
            "This installed codex version is incompatible with Quorvanta: thread/start: JSON-RPC "
            "error -32602: invalid params");
  // The block covers one capability of one tool: another id, or another tool name on the same
  // path, is not affected.
  EXPECT_TRUE(agent_capability_available("codex", tool_, "codex_other_check"));
  EXPECT_TRUE(require_agent_protocol_if_known("claude", tool_));

  write_file(directory_ / "version", "codex-cli 0.41.0\n");  // upgraded
  EXPECT_TRUE(agent_capability_available("codex", tool_, "codex_session"));
  EXPECT_TRUE(require_agent_protocol_if_known("codex", tool_));
}

TEST_F(Observations, StatusesComeFromTheTextAndTheProtocolErrorMarkers) {
  struct Case {
    const char* message;
    CapabilityStatus status;
  };
  // Code -32601 and the invalid response text show a mismatch, while a timeout proves nothing
  // either way and stays Unverified. Each round replaces the entry of the one before under the
  // same key.
  const Case cases[] = {
      {"error -32601: method not found", CapabilityStatus::Unsupported},
      {"invalid Codex JSON response: eof", CapabilityStatus::Unsupported},
      {"request timed out", CapabilityStatus::Unverified},
  };
  for (const auto& c : cases) {
    record_codex_protocol_error(tool_, "turn/start", c.message);
    const auto seen = observation("codex", tool_.string(), "codex_session");
    ASSERT_TRUE(seen) << c.message;
    EXPECT_EQ(seen->status, c.status) << c.message;
    EXPECT_EQ(seen->detail, std::string("turn/start: ") + c.message);
    EXPECT_EQ(seen->version, "codex-cli 0.40.0");
  }
  record_agent_protocol("claude", tool_, "supported", "stream-json works");
  EXPECT_EQ(observation("claude", tool_.string(), "claude_session")->status,
            CapabilityStatus::Supported);
  // There is no executable to ask, so the entry is kept without a version, and the status word
  // "maybe" falls back to Unverified.
  record_agent_capability("gh", directory_ / "missing", "gh_auth", "maybe", "could not tell");
  const auto unreadable = observation("gh", (directory_ / "missing").string(), "gh_auth");
  ASSERT_TRUE(unreadable);
  EXPECT_EQ(unreadable->status, CapabilityStatus::Unverified);
  EXPECT_EQ(unreadable->version, std::nullopt);
}

TEST_F(Observations, InvalidatingTheGitCheckRemovesOnlyTheSshObservations) {
  write_script(directory_ / "git", "echo 'git version 2.40.0'\n");
  environment_.set("QUORVANTA_GIT", (directory_ / "git").string());
  const auto git = (directory_ / "git").string();

  // This call takes no path: it records for the Git that passed the gate, so before require_git()
  // it leaves nothing.
  record_git_repository_inspection();
  EXPECT_FALSE(observation("git", git, "git_repository_inspection"))
      << "no Git passed the gate yet";
  ASSERT_TRUE(require_git());
  record_git_repository_inspection();
  const auto inspection = observation("git", git, "git_repository_inspection");
  ASSERT_TRUE(inspection);
  EXPECT_EQ(inspection->status, CapabilityStatus::Supported);
  EXPECT_EQ(inspection->version, "git version 2.40.0");
  EXPECT_EQ(inspection->detail,
            "Repository paths, references, HEAD, state, and remotes passed inspection.");

  record_agent_capability("git", git, "git_github_ssh", "supported", "ssh works");
  record_agent_capability("git", "/other/git", "git_github_ssh_system_identity", "unsupported",
                          "no");
  // Removal goes by capability, not by path or status: the entry of /other/git goes too, while the
  // inspection entry stays.
  invalidate_git_check();
  EXPECT_FALSE(observation("git", git, "git_github_ssh"));
  EXPECT_FALSE(observation("git", "/other/git", "git_github_ssh_system_identity"));
  EXPECT_TRUE(observation("git", git, "git_repository_inspection"));
}

}  // namespace
}  // namespace quorvanta::tool_compatibility
