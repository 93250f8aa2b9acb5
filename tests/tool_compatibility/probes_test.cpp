/*
 * Runs the Claude Code, Codex and GitHub CLI probes against shell scripts that play those tools,
 * and checks the status and wording that come out. A test writes a script with stand_in(), then
 * verdict() calls the probe command through the app and picks one capability row from the reports
 * it returns. Scripts can copy their arguments or input to the file named by RECORD, which shows
 * what the probe asked. The judgement of gh's JSON is also tested directly, without a process, and
 * one test uses the gh installed on the machine.
 */
#include <gtest/gtest.h>

#include "process_environment/discovery_cache.hpp"
#include "support/scoped_environment.hpp"
#include "support/stand_in.hpp"
#include "support/temp_directory.hpp"
#include "support/process_scopes.hpp"
#include "support/test_app.hpp"
#include "tool_compatibility/codex_probe.hpp"
#include "tool_compatibility/gh_probe.hpp"
#include "tool_compatibility/observations.hpp"
#include "tool_configuration/tool_configuration.hpp"

namespace quorvanta::tool_compatibility {
namespace {

using quorvanta::testing::read_file;
using quorvanta::testing::write_file;
using quorvanta::testing::write_script;

// Stand-in claude, codex and gh on a PATH of their own.
class Probes : public ::testing::Test {
 protected:
  Probes() {
    write_script(directory_ / "shell", "exit 0\n");
    write_script(directory_ / "git" / "git", "echo 'git version 2.40.0'\n");
    std::filesystem::create_directories(directory_ / "bin");
    environment_.set("SHELL", (directory_ / "shell").string())
        .set("PATH", (directory_ / "bin").string() + ":/usr/bin:/bin")
        .set("QUORVANTA_GIT", (directory_ / "git" / "git").string())
        .set("RECORD", (directory_ / "record").string());
    tool_configuration::initialize(directory_ / "config");
    discovery_cache::advance();
  }

  // A stand-in that answers --version and otherwise runs `body`.
  void stand_in(const std::string& name, const std::string& body) {
    // The version answer exits before the body runs, so a version query neither overwrites RECORD
    // nor meets the failures a body plays.
    write_script(directory_ / "bin" / name,
                 "[ \"$1\" = --version ] && { echo '" + name + " 1.0.0'; exit 0; }\n" + body);
  }

  // A probe that ends in a bad verdict still returns reports. The error side is for one that could
  // not run, such as for a disabled or missing tool.
  std::expected<Json, std::string> probe(const std::string& command, bool enabled = true) {
    Json settings = {{"claude", {{"enabled", enabled}, {"executablePath", ""}}},
                     {"codex", {{"enabled", enabled}, {"executablePath", ""}}}};
    return app_.call(command, {{"settings", settings}});
  }

  // The probed capability's row after the probe.
  Json verdict(const std::string& command, std::size_t tool, std::string_view capability) {
    // The index is the tool's place in the reports: 1 for Claude Code, 2 for Codex, 3 for gh. A
    // failed call is noted and gives null before the reports are read, and an unlisted capability
    // gives null too.
    auto reports = probe(command);
    EXPECT_TRUE(reports) << reports.error();
    if (!reports) return nullptr;
    for (const auto& row : (*reports)[tool]["capabilities"]) {
      if (row["id"] == capability) return Json{{"status", row["status"]}, {"detail", row["detail"]}};
    }
    return nullptr;
  }

  // Members are destroyed in reverse order, so the directory outlives the app and the settings
  // that point into it.
  quorvanta::testing::TempDirectory directory_;
  quorvanta::testing::ScopedEnvironment environment_;
  quorvanta::testing::ScopedToolConfiguration tool_configuration_scope_;
  quorvanta::testing::TestApp app_;
};

// These two events together pass the check. The reply is "Sure." although the prompt asks for OK,
// since the text of the reply is not judged.
const std::string kInit = R"({"type":"system","subtype":"init","session_id":"s-1"})";
const std::string kResult = R"({"type":"result","is_error":false,"result":"Sure."})";

TEST_F(Probes, ClaudeSessionVerdicts) {
  struct Case {
    const char* name;
    std::string body;
    const char* status;
    std::string detail;
  };
  const std::string failed = "Temporary session check failed: ";
  const std::string incompatible = "The stream-json check returned an incompatible response: ";
  const std::string long_line(300, 'e');
  // A reply in the wrong form is unsupported; a failure that says nothing about the form is
  // unverified. Some cases pin an order: the session error counts even though a good result
  // follows it, and the rejected option wins over the blank line on stdout, which alone would be
  // invalid output. A null session_id is not made good by sessionId, and an error line of 300
  // characters is cut to 200.
  const std::vector<Case> cases = {
      {"any reply", "printf '%s\\n' \"$@\" > \"$RECORD\"; echo '" + kInit + "'; echo '" + kResult + "'", "supported",
       "A temporary Haiku session returned the expected stream-json startup and result events."},
      {"empty line", "echo '" + kInit + "'; echo; echo '" + kResult + "'", "unsupported",
       incompatible + "Claude Code returned invalid stream-json output."},
      {"session error", "echo '" + kInit + "'; echo '{\"type\":\"result\",\"is_error\":true}'; echo '" + kResult + "'",
       "unverified", failed + "Claude Code returned a session error; check authentication and provider availability."},
      {"null session id",
       "echo '{\"type\":\"system\",\"subtype\":\"init\",\"session_id\":null,\"sessionId\":\"s\"}'; echo '" + kResult + "'",
       "unsupported", incompatible + "Claude Code did not return both a session ID and a successful result."},
      {"unknown option", "echo; echo \"error: Unknown Option '--safe-mode'\" >&2; exit 1", "unverified",
       "The installed CLI rejected a check option: error: Unknown Option '--safe-mode'"},
      {"silent failure", "exit 1", "unverified", failed + "Claude Code exited without a successful result."},
      {"long failure line", "echo '" + long_line + "' >&2; exit 2", "unverified", failed + long_line.substr(0, 200)},
      {"not UTF-8", "printf '\\377\\n'", "unverified",
       failed + "Could not read Claude Code output: stream did not contain valid UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The path and version stay the same from case to case, so a verdict left over from the case
    // before would show as a mismatch.
    stand_in("claude", c.body + "\n");
    const Json row = verdict("probe_claude_compatibility", 1, "claude_handshake");
    EXPECT_EQ(row["status"], c.status);
    EXPECT_EQ(row["detail"], c.detail);
  }
  // Only the first case writes RECORD, so these are its arguments, one per line. The blank line
  // after --tools is an empty argument.
  EXPECT_EQ(read_file(directory_ / "record"),
            "--print\nReply with exactly OK.\n--output-format\nstream-json\n--verbose\n--model\nhaiku\n--effort\nlow\n"
            "--safe-mode\n--tools\n\n--disallowedTools\nmcp__*\n--no-session-persistence\n--max-turns\n1\n"
            "--max-budget-usd\n0.05\n");

  EXPECT_EQ(probe("probe_claude_compatibility", false).error(), "Claude Code detection is disabled in Settings.");
  std::filesystem::remove(directory_ / "bin" / "claude");
  EXPECT_EQ(probe("probe_claude_compatibility").error(), "Claude Code executable was not found.");
}

// Nothing another account left in the shared temporary folder is in the
// folder the session starts in.
TEST_F(Probes, ClaudeRunsInAPrivateEmptyFolder) {
  // The script reports its working folder, the folder's mode and what is in it. RECORD lies
  // elsewhere, so writing it adds no entry there.
  stand_in("claude", "{ pwd; stat -c %a .; ls -A; } > \"$RECORD\"; echo '" + kInit + "'; echo '" + kResult + "'\n");
  EXPECT_EQ(verdict("probe_claude_compatibility", 1, "claude_handshake")["status"], "supported");
  const std::string record = read_file(directory_ / "record");
  const auto folder = record.substr(0, record.find('\n'));
  EXPECT_NE(std::filesystem::path(folder), std::filesystem::temp_directory_path());
  // The text ends after the mode, so ls -A listed nothing, not even hidden files. Mode 700 gives
  // access to the owner alone.
  EXPECT_EQ(record, folder + "\n700\n");
  EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(Probes, CodexHandshakeVerdicts) {
  // Compared as text, so member order counts, and so does the client version: changing either
  // means changing this expectation.
  EXPECT_EQ(codex_initialize_request(),
            R"({"id":1,"method":"initialize","params":{"capabilities":{"experimentalApi":true},)"
            R"("clientInfo":{"name":"quorvanta","title":"Quorvanta","version":"1.1.3"}}})");
  struct Case {
    const char* name;
    std::string reply;
    const char* status;
    std::string detail;
  };
  const std::string failed = "App-server check failed: ";
  // Only an answer whose id is the integer 1 counts: the notification, id 2, the string "1" and
  // 1.0 are passed over before the real answer. Error -32601 says the method is absent and gives
  // unsupported, while the other failures leave the question open. An error member set to null is
  // still an error.
  const std::vector<Case> cases = {
      {"answer after notifications",
       R"(echo '{"method":"note"}'; echo '{"id":2,"result":{}}'; echo '{"id":"1","result":{}}'; echo '{"id":1.0,"result":{}}'; echo '{"id":1,"result":{"userAgent":"c"}}')",
       "supported", "App-server initialization succeeded. A conversation and model access have not been checked."},
      {"method not found", R"(echo '{"id":1,"error":{"code":-32601,"message":"Method not found"}}')", "unsupported",
       R"(App-server initialization failed: Codex app-server request failed: {"code":-32601,"message":"Method not found"})"},
      {"null error", R"(echo '{"id":1,"error":null}')", "unverified", failed + "Codex app-server request failed: null"},
      {"null result", R"(echo '{"id":1,"result":null}')", "unverified",
       failed + "Codex initialization returned no result object."},
      {"exits at once", "exit 0", "unverified", failed + "Codex app-server exited before responding."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The script records the request before replying, then sleeps, so the verdict has to come from
    // the reply and not from the process ending; "exit 0" is the case that ends early. With exec,
    // sleep takes over the shell's process instead of running as its child.
    stand_in("codex", "read -r request; printf '%s\\n' \"$request\" > \"$RECORD\"\n" + c.reply + "\nexec sleep 30\n");
    const Json row = verdict("probe_codex_compatibility", 2, "codex_handshake");
    EXPECT_EQ(row["status"], c.status);
    EXPECT_EQ(row["detail"], c.detail);
  }
  EXPECT_EQ(read_file(directory_ / "record"), codex_initialize_request() + "\n");

  // A plain log line on stdout is not passed over like a notification but fails the check. Only
  // the start of the detail is compared, which leaves the words after it free.
  stand_in("codex", "read -r request; echo 'starting up'; exec sleep 30\n");
  const Json log_line = verdict("probe_codex_compatibility", 2, "codex_handshake");
  EXPECT_TRUE(log_line["detail"].get<std::string>().starts_with(failed + "Invalid Codex JSON response: ")) << log_line;
  EXPECT_EQ(probe("probe_codex_compatibility", false).error(), "Codex detection is disabled in Settings.");
}

TEST(GhAuthStatus, JudgesTheFirstGitHubAccount) {
  auto entry = [](const std::string& members) { return R"({"hosts":{"github.com":[{)" + members + "}]}}"; };
  const std::string good = R"("host":"github.com","active":true,"login":"octo")";
  struct Case {
    std::string output;
    const char* status;
    const char* detail;
  };
  // Output of the wrong shape is unsupported: broken JSON, hosts as an array, github.com as an
  // object, no login, or an unknown state such as "pending". No account at all, a 401 or a timeout
  // is unverified, since gh answered properly but showed no working sign-in. An inactive account
  // is unsupported, and a login of two spaces is treated the same way, while a missing login has
  // its own message.
  for (const Case& c : {
           Case{entry(good + R"(,"state":"success")"), "supported",
                "Authenticated to github.com as octo. No token was read or stored."},
           Case{R"({"hosts":{"github.com":[]}})", "unverified",
                "No github.com account is configured in GitHub CLI. If using gh for GitHub integration, sign in with "
                "`gh auth login`."},
           Case{R"({"hosts":{}})", "unverified",
                "No github.com account is configured in GitHub CLI. If using gh for GitHub integration, sign in with "
                "`gh auth login`."},
           Case{"not json", "unsupported", "The GitHub CLI returned invalid JSON for authentication status."},
           Case{R"({"hosts":[]})", "unsupported", "The GitHub CLI response did not contain the required hosts object."},
           Case{R"({"hosts":{"github.com":{}}})", "unsupported", "The GitHub CLI hosts.github.com field was not an array."},
           Case{entry(R"("host":"github.com","active":false,"login":"octo","state":"success")") +
                    "", "unsupported", "The GitHub CLI did not return an active github.com account."},
           Case{entry(R"("host":"github.com","active":true,"login":"  ","state":"success")"), "unsupported",
                "The GitHub CLI did not return an active github.com account."},
           Case{entry(R"("host":"github.com","active":true,"state":"success")"), "unsupported",
                "The GitHub CLI account entry had no login."},
           Case{entry(good + R"(,"state":"error","error":"HTTP 401: Bad credentials")"), "unverified",
                "GitHub rejected the active account. Sign in again with `gh auth login -h github.com`."},
           Case{entry(good + R"(,"state":"timeout","error":"dial tcp: i/o timeout")"), "unverified",
                "GitHub CLI found the account but cannot reach api.github.com. Check network access."},
           Case{entry(good + R"(,"state":"pending")"), "unsupported", "The GitHub CLI returned an unknown authentication state."},
       }) {
    SCOPED_TRACE(c.output);
    const auto verdict = judge_gh_auth_status(c.output);
    EXPECT_EQ(verdict.status, c.status);
    EXPECT_EQ(verdict.detail, c.detail);
  }
}

TEST_F(Probes, GhAuthStatusThroughTheCommand) {
  const std::string status =
      R"({"hosts":{"github.com":[{"host":"github.com","active":true,"login":"octo","state":"success"}]},"padding":")";
  // 200 KiB of valid status: more than a pipe holds, read while gh runs.
  write_file(directory_ / "status.json", status + std::string(200 * 1024, 'p') + "\"}\n");
  stand_in("gh", "printf '%s\\n' \"$@\" > \"$RECORD\"; cat '" + (directory_ / "status.json").string() + "'\n");
  Json row = verdict("probe_gh_compatibility", 3, "gh_auth_status");
  EXPECT_EQ(row["status"], "supported");
  EXPECT_EQ(read_file(directory_ / "record"), "auth\nstatus\n--active\n--hostname\ngithub.com\n--json\nhosts\n");

  // A gh without --active and --json (Debian 12's 2.23) is asked the plain
  // question, and its exit status and words are the answer.
  const auto older_gh = [&](const std::string& plain_answer) {
    // The refused call exits before RECORD is written, so the file shows the plain question only.
    stand_in("gh", "case \"$*\" in *--active*) echo 'unknown flag: --active' >&2; exit 1;; esac\n"
                   "printf '%s\\n' \"$@\" > \"$RECORD\"\n" + plain_answer);
    return verdict("probe_gh_compatibility", 3, "gh_auth_status");
  };
  row = older_gh("printf 'github.com\\n  \\342\\234\\223 Logged in to github.com as octo (/h/hosts.yml)\\n' >&2\n");
  EXPECT_EQ(row["status"], "supported");
  EXPECT_EQ(row["detail"], "Authenticated to github.com as octo. No token was read or stored.");
  EXPECT_EQ(read_file(directory_ / "record"), "auth\nstatus\n--hostname\ngithub.com\n");
  // This failure and the next both exit with 1, so the words decide: not logged in means no
  // account, failed authentication means a rejected one.
  row = older_gh(
      "echo 'You are not logged into any GitHub hosts. Run gh auth login to authenticate.' >&2; exit 1\n");
  EXPECT_EQ(row["status"], "unverified");
  EXPECT_EQ(row["detail"],
            "No github.com account is configured in GitHub CLI. If using gh for GitHub integration, sign in with "
            "`gh auth login`.");
  row = older_gh("echo 'X github.com: authentication failed' >&2; exit 1\n");
  EXPECT_EQ(row["detail"], "GitHub rejected the active account. Sign in again with `gh auth login -h github.com`.");

  // The plain question uses --hostname too, so a gh that refuses it cannot answer either way,
  // which is unsupported and not a sign-in problem.
  stand_in("gh", "echo 'unknown flag: --hostname' >&2; exit 1\n");
  row = verdict("probe_gh_compatibility", 3, "gh_auth_status");
  EXPECT_EQ(row["status"], "unsupported");
  EXPECT_EQ(row["detail"], "The installed GitHub CLI does not support the authentication check command.");

  // A configured gh that names no file is not found, whatever the PATH holds.
  tool_configuration::state()->get().lock()->config.gh_path = directory_ / "missing" / "gh";
  EXPECT_EQ(probe("probe_gh_compatibility").error(), "GitHub CLI was not found.");
}

TEST_F(Probes, DebiansGhIsAskedThePlainStatusQuestion) {
  if (!std::filesystem::exists("/usr/bin/gh")) GTEST_SKIP() << "gh is not installed";
  environment_.set("PATH", "/usr/bin:/bin");
  discovery_cache::advance();
  // Being signed out is a verdict and not an error, so the command still succeeds.
  ASSERT_TRUE(probe("probe_gh_compatibility"));
  // The recorded verdict itself: the report shows it only while both of its
  // version reads (2 seconds each) agree, which a loaded machine may not give.
  const auto observed = observation("gh", "/usr/bin/gh", "gh_auth_status");
  ASSERT_TRUE(observed);
  // Signed out here (the test's home holds no gh account).
  EXPECT_EQ(observed->status, CapabilityStatus::Unverified);
  EXPECT_EQ(observed->detail,
            "No github.com account is configured in GitHub CLI. If using gh for GitHub integration, sign in with "
            "`gh auth login`.");
}

}  // namespace
}  // namespace quorvanta::tool_compatibility
