#include <gtest/gtest.h>
#include <sys/resource.h>

#include <dirent.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "support/json.hpp"
#include "terminal_fixture.hpp"

namespace quorvanta::terminal {
namespace {

using testing::process_ends;
using testing::process_running;
using Terminals = testing::TerminalFixture;

// A script that writes its pid to `pid_file` and then waits on `then`.
std::string pid_script(const std::filesystem::path& pid_file, const std::string& then) {
  return "echo $$ > '" + pid_file.string() + ".part' && mv '" + pid_file.string() + ".part' '" +
         pid_file.string() + "'\n" + then + "\n";
}

// The pid a started script wrote, waiting for it for up to ten seconds.
std::uint32_t written_pid(const std::filesystem::path& pid_file) {
  for (int i = 0; i < 1000 && !std::filesystem::exists(pid_file); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::ifstream file(pid_file);
  std::uint32_t pid = 0;
  file >> pid;
  return pid;
}

TEST_F(Terminals, AShellEchoesItsInputThenEndsWithOneEndEventLast) {
  ASSERT_EQ(start("shell", "/bin/sh"), Json(nullptr));
  ASSERT_EQ(write("shell", "echo answer-$((6 * 7))\n"), Json(nullptr));
  EXPECT_NE(joined(until_output("shell", "answer-42")).find("answer-42"), std::string::npos);
  ASSERT_EQ(write("shell", "exit 3\n"), Json(nullptr));
  const auto payloads = until_end("shell");
  ASSERT_FALSE(payloads.empty());
  for (const auto& payload : payloads) {
    EXPECT_EQ(payload["sessionId"], "shell");
    EXPECT_EQ(payload.size(), 3u);
  }
  EXPECT_EQ(payloads.back(), Json::parse(R"({"sessionId": "shell", "data": "", "exited": true})"));
  EXPECT_EQ(std::ranges::count_if(payloads, [](const Json& p) { return p["exited"] == true; }), 1);
  EXPECT_NE(diagnostics().find(" terminal_exited exit_code=3"), std::string::npos);
  // The ended session stays registered until it is stopped.
  EXPECT_EQ(app.call("resize_terminal_session", {{"sessionId", "shell"}, {"cols", 80}, {"rows", 24}}),
            Json(nullptr));
  EXPECT_EQ(app.call("stop_terminal_session", {{"sessionId", "shell"}}), Json(nullptr));
  EXPECT_EQ(write("shell", "x").error(), "terminal session is not running");
}

TEST_F(Terminals, OutputComesInBoundedEventsThatJoinIntact) {
  ASSERT_EQ(start("bulk", script("bulk", "head -c 20000 /dev/zero | tr '\\0' x\n")), Json(nullptr));
  auto payloads = until_end("bulk");
  ASSERT_FALSE(payloads.empty());
  payloads.pop_back();
  EXPECT_GE(payloads.size(), 3u);
  for (const auto& payload : payloads) EXPECT_LE(payload["data"].get<std::string>().size(), 8192u);
  EXPECT_EQ(joined(payloads), std::string(20000, 'x'));
}

// A character whose bytes arrive in two reads comes out whole.
TEST_F(Terminals, ACharacterCutBetweenReadsArrivesWhole) {
  ASSERT_EQ(start("cut", script("cut", "printf '\\303'; sleep 0.1; printf '\\251|'\n")),
            Json(nullptr));
  EXPECT_EQ(joined(until_end("cut")), "\xC3\xA9|");
}

TEST_F(Terminals, EnvironmentOfTheChild) {
  environment.set("TERM", "dumb").set("LC_ALL", "").set("LANG", "de_DE.UTF-8");
  ASSERT_EQ(start("env", script("env", "printf '%s|%s|%s|%s|%s' \"$TERM\" \"$COLORTERM\" "
                                       "\"$TERM_PROGRAM\" \"$LANG\" \"$LC_ALL\"\n")),
            Json(nullptr));
  EXPECT_EQ(joined(until_end("env")), "xterm-256color|truecolor|Quorvanta|de_DE.UTF-8|de_DE.UTF-8");
}

TEST_F(Terminals, StoppingKillsTheChildAndTheEndEventStillComes) {
  const auto pid_file = dir / "pid";
  ASSERT_EQ(start("s", script("s", pid_script(pid_file, "exec sleep 30"))), Json(nullptr));
  const auto pid = written_pid(pid_file);
  ASSERT_TRUE(process_running(pid));
  ASSERT_EQ(app.call("stop_terminal_session", {{"sessionId", "s"}}), Json(nullptr));
  EXPECT_FALSE(process_running(pid));
  EXPECT_EQ(until_end("s").back()["exited"], true);
}

TEST_F(Terminals, ArgumentsAreCheckedInOrderBeforeAnythingStarts) {
  const auto file = dir / "file.txt";
  testing::write_file(file, "x");
  const std::string cwd = dir.path().string();
  struct Case {
    std::string command;
    Json arguments;
    std::string error;
  };
  const std::string too_long(129, 'a');
  const std::vector<Case> cases{
      {"start_terminal_session", {{"sessionId", too_long}, {"cwd", cwd}, {"shellPath", ""}},
       "terminal session ID must be between 1 and 128 bytes"},
      {"start_terminal_session", {{"sessionId", "a.b"}, {"cwd", cwd}, {"shellPath", ""}},
       "terminal session ID may contain only ASCII letters, numbers, '-' and '_'"},
      {"start_terminal_session", {{"sessionId", ""}, {"cwd", cwd}, {"shellPath", ""}},
       "terminal session ID must be between 1 and 128 bytes"},
      // The shell path is judged before the session ID.
      {"start_terminal_session",
       {{"sessionId", "a b"}, {"cwd", cwd}, {"shellPath", " " + std::string(4097, 's') + " "}},
       "Terminal shell path must be at most 4096 bytes"},
      {"start_terminal_session", {{"sessionId", "t"}, {"cwd", file.string()}, {"shellPath", ""}},
       "Terminal working directory does not exist: " + file.string()},
      {"write_terminal_input", {{"sessionId", "t"}, {"input", std::string(1'048'577, 'i')}},
       "Terminal input cannot exceed 1048576 bytes"},
      {"write_terminal_input", {{"sessionId", "t"}, {"input", std::string(1'048'576, 'i')}},
       "terminal session is not running"},
      {"resize_terminal_session", {{"sessionId", "t"}, {"cols", 0}, {"rows", 10}},
       "Terminal size must be between 1x1 and 1000x1000"},
      {"resize_terminal_session", {{"sessionId", "t"}, {"cols", 10}, {"rows", 1001}},
       "Terminal size must be between 1x1 and 1000x1000"},
      {"resize_terminal_session", {{"sessionId", "t"}, {"cols", 1000}, {"rows", 1000}},
       "terminal session is not running"},
      {"stop_terminal_session", {{"sessionId", too_long}},
       "terminal session ID must be between 1 and 128 bytes"},
  };
  for (const auto& [command, arguments, error] : cases) {
    const auto answer = app.call(command, arguments);
    ASSERT_FALSE(answer) << command << " " << error;
    EXPECT_EQ(answer.error(), error);
  }
  EXPECT_EQ(app.call("stop_terminal_session", {{"sessionId", "never-started"}}), Json(nullptr));
  environment.set("SHELL", "");
  EXPECT_EQ(start("t", "  ").error(),
            "failed to start terminal shell: No such file or directory (os error 2)");
  EXPECT_TRUE(app.events.events().empty());
}

TEST_F(Terminals, SizesAndInputAtTheLimitsReachARunningSession) {
  ASSERT_EQ(start("quiet", script("quiet", "exec sleep 30")), Json(nullptr));
  for (const auto& [cols, rows] : {std::pair{1, 1}, std::pair{1000, 1000}}) {
    EXPECT_EQ(app.call("resize_terminal_session",
                       {{"sessionId", "quiet"}, {"cols", cols}, {"rows", rows}}),
              Json(nullptr));
  }
  // The program never reads: the write is queued and answers at once.
  EXPECT_EQ(write("quiet", std::string(1'048'576, 'i')), Json(nullptr));
  EXPECT_EQ(write("quiet", ""), Json(nullptr));
  EXPECT_EQ(app.call("stop_terminal_session", {{"sessionId", "quiet"}}), Json(nullptr));
}

TEST_F(Terminals, RestartingAnIdKillsItsOldChildAndTheLimitCountsSessions) {
  std::vector<std::uint32_t> pids;
  // Starting 64 sessions can take a while on a busy machine; each child must
  // outlive that, and `stop_all` ends them anyway.
  for (int index = 0; index < 64; ++index) {
    const auto pid_file = dir / ("pid" + std::to_string(index));
    const auto id = "t" + std::to_string(index);
    ASSERT_EQ(start(id, script(id, pid_script(pid_file, "exec sleep 600"))), Json(nullptr))
        << index;
    pids.push_back(written_pid(pid_file));
  }
  EXPECT_EQ(start("t64", script("t64", "exec sleep 30")).error(),
            "Cannot start more than 64 terminal sessions");
  ASSERT_EQ(start("t0", script("again", "exec sleep 30")), Json(nullptr));
  EXPECT_TRUE(process_ends(pids[0]));
  EXPECT_TRUE(process_running(pids[1]));

  ASSERT_TRUE(app.handle.state()->terminals().stop_all());
  for (const auto pid : pids) EXPECT_FALSE(process_running(pid)) << pid;
}

TEST_F(Terminals, ReleasingTheApplicationKillsEverySession) {
  std::vector<std::uint32_t> pids;
  for (const std::string id : {"a", "b"}) {
    const auto pid_file = dir / (id + ".pid");
    ASSERT_EQ(start(id, script(id, pid_script(pid_file, "exec sleep 30"))), Json(nullptr));
    pids.push_back(written_pid(pid_file));
  }
  app.handle.release_state();
  for (const auto pid : pids) EXPECT_FALSE(process_running(pid)) << pid;
}

// A process of another session keeps the terminal open after the session's
// child is killed, so its output never ends; the application's end still
// ends the session's reader before it returns, which must not touch the
// application after it is gone.
TEST_F(Terminals, ReleasingTheApplicationEndsReadersOfTerminalsHeldOpen) {
  const auto pid_file = dir / "holder.pid";
  // The holder writes its own pid once it is in a session of its own, so the
  // session's end cannot reach it before it has left the session's group.
  const auto part = pid_file.string() + ".part";
  ASSERT_EQ(start("held", script("held", "setsid sh -c 'echo $$ > \"$0\" && mv \"$0\" \"$1\" && "
                                         "exec sleep 30' '" + part + "' '" + pid_file.string() +
                                         "' &\nexec sleep 30\n")),
            Json(nullptr));
  const auto holder = written_pid(pid_file);
  ASSERT_TRUE(process_running(holder));
  app.handle.release_state();
  EXPECT_NE(diagnostics().find(" terminal_exited "), std::string::npos);
  EXPECT_TRUE(process_running(holder));
  ::kill(static_cast<pid_t>(holder), SIGKILL);
}

// Our own children: running or waiting to be collected.
std::vector<pid_t> our_children() {
  std::vector<pid_t> children;
  const auto self = std::to_string(::getpid());
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const auto after_name = line.rfind(") ");
    if (after_name == std::string::npos) continue;
    std::istringstream fields(line.substr(after_name + 2));
    std::string state, parent;
    fields >> state >> parent;
    if (parent == self) children.push_back(std::stoi(entry.path().filename()));
  }
  return children;
}

// The children that are not among `before`, once those that end within a few
// seconds have ended: a child the process's own background work started (a
// Git run of an earlier test's upkeep) is not a terminal's.
std::vector<pid_t> children_left_beside(const std::vector<pid_t>& before) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    std::vector<pid_t> added;
    for (const auto child : our_children()) {
      if (std::find(before.begin(), before.end(), child) == before.end()) added.push_back(child);
    }
    if (added.empty() || std::chrono::steady_clock::now() >= until) return added;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// With descriptors running out at each step of a start in turn, a start that
// fails leaves no child behind.
TEST_F(Terminals, AStartWithoutEnoughDescriptorsLeavesNoChild) {
  const auto shell = script("quiet", "exec sleep 30");
  std::size_t open = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++open;
  }
  rlimit original{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
  int failed = 0;
  for (std::size_t spare = 0; spare < 12; ++spare) {
    const auto before = our_children();
    rlimit lowered = original;
    lowered.rlim_cur = open + spare;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    const auto answer = start("fd", shell);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &original), 0);
    if (answer) {
      ASSERT_EQ(app.call("stop_terminal_session", {{"sessionId", "fd"}}), Json(nullptr));
    } else {
      ++failed;
      EXPECT_EQ(children_left_beside(before), std::vector<pid_t>{}) << spare << ": " << answer.error();
    }
  }
  EXPECT_GT(failed, 0);
}

}  // namespace
}  // namespace quorvanta::terminal
