/*
 * Drives the start_claude_login and run_claude_plugin_command commands through the app, with shell
 * scripts in place of claude and the terminal. A test installs the scripts it needs, calls the
 * command, compares the answer, and then reads calls() to see whether claude ran and with which
 * directory and arguments. The two fixtures only shorten the calls; the private directory, the
 * PATH and the recording come from ClaudeStandIn.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <string>
#include <vector>

#include "commands/answer_text.hpp"
#include "commands/claude_stand_in.hpp"
#include "hosting/gh_stand_in.hpp"
#include "support/process_liveness.hpp"

namespace quorvanta::commands {
namespace {

using Lines = std::vector<std::string>;
using testing::error_of;

class ClaudeLogin : public testing::ClaudeStandIn {
 protected:
  commands::Answer login(const std::string& executable_path) {
    return app.call("start_claude_login", {{"executablePath", executable_path}});
  }
};

TEST_F(ClaudeLogin, OpensATerminalRunningLoginAndLeavesNoZombie) {
  install_claude("exit 0\n");
  const auto record = dir / "terminal";
  // The script writes under a .tmp name and renames the file as its last step, so once the record
  // exists it is complete and the polling below can't read half of it. It holds one line for each
  // argument, then the script's own process id.
  testing::write_script(bin() / "x-terminal-emulator",
                        "printf '%s\\n' \"$@\" > '" + record.string() + ".tmp'\necho $$ >> '" +
                            record.string() + ".tmp'\nmv '" + record.string() + ".tmp' '" +
                            record.string() + "'\n");
  const auto answer = login("");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, Json(nullptr));

  // The answer can arrive before the script has finished, so this waits up to 500 times 10 ms,
  // about five seconds. If the record never appears, no lines are read and the size check fails.
  for (int i = 0; i < 500 && !std::filesystem::exists(record); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::ifstream file(record);
  Lines lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  // Three arguments and the process id make four lines. The test must stop here otherwise, since
  // the range and lines[3] below need all four.
  ASSERT_EQ(lines.size(), 4U);
  EXPECT_EQ(Lines(lines.begin(), lines.begin() + 3), (Lines{"-e", claude().string(), "/login"}));
  // Reaped in the background: gone, not left as a zombie.
  EXPECT_TRUE(testing::process_ends(std::stoi(lines[3])));
  EXPECT_TRUE(calls().empty());  // Claude Code itself runs inside the terminal only
}

TEST_F(ClaudeLogin, RefusesWithoutClaudeOrATerminal) {
  const auto missing = login((dir / "missing/claude").string());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Claude Code is disabled or its executable is unavailable");

  install_claude("exit 0\n");  // but no x-terminal-emulator on this process's PATH
  // The fixture's PATH also holds /usr/bin and /bin, where the machine may have a real
  // x-terminal-emulator. With bin() alone, only claude can be found. The cache is advanced after
  // the change, as in the fixture's SetUp.
  environment.set("PATH", bin().string());
  discovery_cache::advance();
  const auto no_terminal = login("");
  ASSERT_FALSE(no_terminal);
  EXPECT_EQ(no_terminal.error(),
            "could not open a terminal for Claude login: No such file or directory (os error 2)");
}

class ClaudePlugins : public testing::ClaudeStandIn {
 protected:
  commands::Answer run(const std::string& operation, const std::string& target,
                       const std::string& executable_path = "") {
    return app.call("run_claude_plugin_command", {{"executablePath", executable_path},
                                                  {"cwd", dir.path().string()},
                                                  {"operation", operation},
                                                  {"target", target}});
  }
};

TEST_F(ClaudePlugins, RefusesTargetsAndOperationsBeforeRunningAnything) {
  install_claude("exit 0\n");
  struct Case {
    std::string operation;
    std::string target;
    std::string error;
  };
  const std::string name_error = "Enter one plugin or marketplace name without whitespace";
  // A leading dash is refused with the same text, so "-h" can't reach claude as an option.
  // Whitespace goes beyond ASCII: the no-break space U+00A0 and the next-line control U+0085 count
  // too. Operations must match exactly, so "Install" and "marketplace_add" fail where "install"
  // and "marketplace-add" are accepted.
  const Case cases[] = {
      {"install", "-h", name_error},
      {"install", "", name_error},
      {"install", "   ", name_error},
      {"install", "a b", name_error},
      {"install", " a", name_error},
      {"install", "a\tb", name_error},
      {"install", "a\nb", name_error},
      {"install", "a\u00a0b", name_error},
      {"install", "a\u0085b", name_error},
      {"Install", "", name_error},  // the target is checked first
      {"Install", "tools", "Unsupported Claude plugin command"},
      {"marketplace_add", "tools", "Unsupported Claude plugin command"},
  };
  for (const auto& c : cases) {
    const auto answer = run(c.operation, c.target);
    ASSERT_FALSE(answer) << c.operation << " " << c.target;
    EXPECT_EQ(answer.error(), c.error) << c.operation << " " << c.target;
  }
  const auto missing = run("install", "tools", (dir / "missing/claude").string());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Claude Code executable is unavailable");
  // The record spans the whole test, so this covers each refused case as well as the missing
  // executable.
  EXPECT_TRUE(calls().empty());
}

TEST_F(ClaudePlugins, RunsClaudeInTheDirectoryAndRelaysItsText) {
  // For an install, the arguments are plugin, install and the target, so $3 is the target and
  // picks the branch. For marketplace-add, $3 is "add", which matches no branch, and the script
  // ends with status 0.
  install_claude(
      "case \"$3\" in\n"
      "both) echo '  out  '; echo ' err ' >&2 ;;\n"
      "blank) printf '  \\n\\t' ;;\n"
      "failing) echo 'no such plugin' >&2; exit 1 ;;\n"
      "silent) exit 1 ;;\n"
      "killed) kill -9 $$ ;;\n"
      "esac\n");
  // Each stream is trimmed and the two are joined by a line feed, standard output first: "  out  "
  // and " err " give "out\nerr". Output of whitespace alone counts as none, so a fixed success
  // text takes its place.
  EXPECT_EQ(run("install", "both").value(), Json("out\nerr"));
  EXPECT_EQ(run("install", "blank").value(), Json("Claude plugin command completed successfully"));
  EXPECT_EQ(error_of(run("install", "failing")), "no such plugin");
  EXPECT_EQ(error_of(run("install", "silent")), "claude plugin command exited with exit status: 1");
  EXPECT_EQ(error_of(run("install", "killed")),
            "claude plugin command exited with signal: 9 (SIGKILL)");
  ASSERT_TRUE(run("marketplace-add", "owner/repo@v1:x.y", claude().string()));

  const auto recorded = calls();
  ASSERT_EQ(recorded.size(), 6U);
  EXPECT_EQ(recorded[0], (Lines{dir.path().string(), "plugin", "install", "both"}));
  EXPECT_EQ(recorded[5],
            (Lines{dir.path().string(), "plugin", "marketplace", "add", "owner/repo@v1:x.y"}));

  // This bypasses run(), which passes a directory that exists. Since claude is still installed,
  // the "No such file" here comes from the working directory.
  const auto answer = app.call("run_claude_plugin_command", {{"executablePath", ""},
                                                             {"cwd", (dir / "gone").string()},
                                                             {"operation", "install"},
                                                             {"target", "x"}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(),
            "failed to run Claude plugin command: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace quorvanta::commands
