/*
 * Checks how a process listing is parsed and how the process behind a terminal session is
 * described from it. The first tests feed in fixed text: lines become records, and the records
 * under the session's process ID are searched for an agent, with the shell as the fallback. The
 * last test asks the same of a live session, using the real ps until it takes ps off the PATH.
 */
#include <gtest/gtest.h>

#include "terminal/process_info.hpp"
#include "terminal_fixture.hpp"

namespace quorvanta::terminal {
namespace {

TEST(ProcessListing, KeepsUsableLinesAndJoinsArguments) {
  // The columns are process ID, parent ID, name and arguments, and runs of spaces within the
  // arguments shrink to one. A line needs the first three, so "9" and "11 7" are dropped, as are
  // the negative ID and 4294967296, which is one more than 32 bits can hold. A leading plus sign
  // is accepted.
  const auto records = parse_process_listing(
      "  1     0 init     /sbin/init  splash\r\n"
      "   7  1 sh\n"
      "  8  +7 claude   claude    --resume   abc\n"
      "  9\n"
      " -3  1 bad  x\n"
      " 10 4294967296 big x\n"
      "11 7\n"
      "12 7 vim vim notes-claude.md");
  EXPECT_EQ(records, (std::vector<ProcessRecord>{{1, 0, "init", "/sbin/init splash"},
                                                 {7, 1, "sh", ""},
                                                 {8, 7, "claude", "claude --resume abc"},
                                                 {12, 7, "vim", "vim notes-claude.md"}}));
}

TEST(ProcessListing, ReportsTheLastAgentUnderTheSessionElseTheShell) {
  // Processes 101 and 102 both descend from 100 and both name an agent, in any letter case; the
  // later one, 102, wins. Process 200 is an agent too but hangs under 1, so it does not count for
  // session 100.
  const std::string listing =
      "100 1 bash -bash\n"
      "101 100 node /usr/bin/Codex-cli run\n"
      "102 101 node node /opt/CLAUDE/helper.js\n"
      "200 1 claude claude\n";
  struct Case {
    std::optional<std::uint32_t> session;
    std::optional<std::string> listing;
    TerminalProcessInfo answer;
  };
  // The session's own process may be the agent, as with 101. Without arguments the name serves as
  // the command. If the session is not in the listing, or there is no listing, the kind is unknown
  // but the process ID is kept.
  const std::vector<Case> cases{
      {100, listing, {"claude", "node /opt/CLAUDE/helper.js", 102}},
      {101, "101 100 node codex claude\n", {"claude", "codex claude", 101}},
      {100, "100 1 bash -bash\n200 1 claude claude\n", {"shell", "-bash", 100}},
      {100, "100 1 zsh\n", {"shell", "zsh", 100}},
      {100, "200 1 claude claude\n", {"unknown", "", 100}},
      {100, std::nullopt, {"unknown", "", 100}},
      {std::nullopt, listing, {"unknown", "", std::nullopt}},
  };
  for (const auto& [session, text, answer] : cases) {
    EXPECT_EQ(describe_session_process(session, text), answer) << text.value_or("no ps");
  }
  // A missing process ID is written as null and not left out.
  EXPECT_EQ(Json(TerminalProcessInfo{"unknown", "", std::nullopt}).dump(),
            R"({"kind":"unknown","command":"","pid":null})");
}

using TerminalProcess = testing::TerminalFixture;

TEST_F(TerminalProcess, NamesTheShellAndAnAgentItRuns) {
  testing::write_script(bin() / "claude-stub", "sleep 30\n");
  // The read holds the script back so that the shell can be queried before any agent exists, and
  // the wait keeps the shell alive as the agent's parent.
  ASSERT_EQ(start("p", script("p", "printf ready; read line; claude-stub & echo started; wait\n")),
            Json(nullptr));
  until_output("p", "ready");
  const auto shell = app.call("query_terminal_process", {{"sessionId", "p"}});
  ASSERT_TRUE(shell) << shell.error();
  EXPECT_EQ((*shell)["kind"], "shell");
  const auto shell_pid = (*shell)["pid"];
  ASSERT_TRUE(shell_pid.is_number_unsigned());

  ASSERT_EQ(write("p", "go\n"), Json(nullptr));
  until_output("p", "started");
  Json agent;
  // The agent starts in the background, so "started" may arrive before its process shows up under
  // its own name. The loop allows it about five seconds.
  for (int i = 0; i < 500 && (agent.is_null() || agent["kind"] != "claude"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    agent = app.call("query_terminal_process", {{"sessionId", "p"}}).value();
  }
  EXPECT_EQ(agent["kind"], "claude");
  EXPECT_NE(agent["command"].get<std::string>().find("claude-stub"), std::string::npos);
  EXPECT_NE(agent["pid"], shell_pid);

  // Without ps on our PATH nothing is known beyond the child's ID.
  environment.set("PATH", bin().string());
  EXPECT_EQ(app.call("query_terminal_process", {{"sessionId", "p"}}).value(),
            (Json{{"kind", "unknown"}, {"command", ""}, {"pid", shell_pid}}));
  // A session that does not exist gives an error, not an answer of kind unknown.
  EXPECT_EQ(app.call("query_terminal_process", {{"sessionId", "other"}}).error(),
            "terminal session is not running");
}

}  // namespace
}  // namespace quorvanta::terminal
