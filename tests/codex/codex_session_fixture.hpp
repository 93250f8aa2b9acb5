#pragma once
// Codex sessions whose app-server is the agent stand-in of
// claude/claude_stand_in.hpp run as `codex`, with the handshake lines of a
// well-behaved app-server and helpers that wait for the session's events.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "claude/claude_session_fixture.hpp"
#include "support/json.hpp"
#include "support/process_liveness.hpp"

namespace quorvanta::codex::test {

namespace fs = std::filesystem;
using claude::test::eventually;
using claude::test::read_lines;
using claude::test::read_text;

// The failure text of an answer; empty when it succeeded.
template <typename T>
std::string failure_text(const std::expected<T, std::string>& answer) {
  return answer ? std::string() : answer.error();
}

using quorvanta::testing::process_running;

inline bool process_exists(int pid) { return fs::exists("/proc/" + std::to_string(pid)); }

// The line the client sends first.
inline std::string initialize_line() {
  return std::string(
             R"({"id":1,"method":"initialize","params":{"capabilities":{"experimentalApi":true},)"
             R"("clientInfo":{"name":"quorvanta","title":"Quorvanta","version":")") +
         QUORVANTA_VERSION + R"("}}})";
}

inline std::string thread_start_line(int id, const fs::path& cwd) {
  return R"({"id":)" + std::to_string(id) +
         R"(,"method":"thread/start","params":{"approvalPolicy":"on-request","cwd":)" +
         Json(cwd.string()).dump() + R"(,"ephemeral":false,"sandbox":"workspace-write"}})";
}

inline std::string skills_line(int id, bool force_reload, const fs::path& cwd) {
  return R"({"id":)" + std::to_string(id) + R"(,"method":"skills/list","params":{"cwds":[)" +
         Json(cwd.string()).dump() + R"(],"forceReload":)" + (force_reload ? "true" : "false") +
         "}}";
}

// The handshake of an app-server with every capability, started in `cwd`
// and opening `thread`.
inline std::vector<std::string> handshake_lines(const fs::path& cwd, const std::string& thread) {
  return {
      "read " + initialize_line(),
      R"(write {"id":1,"result":{"userAgent":"codex/0.50.0"}})",
      R"(read {"method":"initialized"})",
      R"(read {"id":2,"method":"model/list","params":{"includeHidden":false,"limit":100}})",
      R"(write {"id":2,"result":{"data":[]}})",
      "read " + thread_start_line(3, cwd),
      R"(write {"id":3,"result":{"thread":{"id":")" + thread + R"("}}})",
      R"(read {"id":5,"method":"account/rateLimits/read","params":null})",
      R"(write {"id":5,"result":{"rateLimits":null}})",
      "read " + skills_line(6, false, cwd),
      R"(write {"id":6,"result":{"data":[]}})",
  };
}

class CodexSessionFixture : public claude::test::ClaudeSessionFixture {
 protected:
  // A Codex executable that plays these transcript lines as its app-server.
  std::string codex(const std::string& name, const std::vector<std::string>& lines) {
    return claude::test::write_agent_stand_in(dir.path(), name, lines,
                                              claude::test::kCodexStandInMarker);
  }

  // A Codex executable no other test uses, for a test that records an
  // observation for it: it answers `--version` itself, at once, so the version
  // the observation was recorded with and the one read when it is used agree
  // however busy the machine is; otherwise it plays these lines as `name`.
  std::string codex_of_its_own(const std::string& name, const std::vector<std::string>& lines) {
    const std::string player = codex(name, lines);
    const fs::path executable = dir.path() / ("codex-of-" + name);
    testing::write_script(executable, "[ \"$*\" = --version ] && { echo 'codex-cli 0.50.0'; exit 0; }\n"
                                      "exec '" + player + "' \"$@\"\n");
    return executable.string();
  }

  // Waits until no agent stand-in started by an earlier test in this process
  // runs any more: one still ending may record what it observed meanwhile.
  static void wait_for_earlier_sessions_to_end() {
    const auto stand_ins_running = [] {
      std::error_code error;
      for (const auto& task : fs::directory_iterator("/proc/self/task", error)) {
        std::istringstream children(read_text(task.path() / "children"));
        for (int pid = 0; children >> pid;) {
          const std::string command = read_text("/proc/" + std::to_string(pid) + "/cmdline");
          if (command.find(claude::test::kCodexStandInMarker) != std::string::npos ||
              command.find(claude::test::kStandInMarker) != std::string::npos) {
            return true;
          }
        }
      }
      return false;
    };
    ASSERT_TRUE(eventually([&] { return !stand_ins_running(); })) << "an earlier test's agent stand-in still runs";
  }

  // The handshake of an app-server with every capability, opening `thread`.
  std::vector<std::string> handshake(const std::string& thread = "thr-1") const {
    return handshake_lines(cwd(), thread);
  }

  std::string thread_start_line(int id) const { return codex::test::thread_start_line(id, cwd()); }

  std::string skills_line(int id, bool force_reload) const {
    return codex::test::skills_line(id, force_reload, cwd());
  }

  commands::Answer start_codex(const std::string& id, const std::string& executable,
                               Json extra = Json::object()) {
    Json arguments = {{"sessionId", id}, {"cwd", cwd().string()}, {"executablePath", executable}};
    for (const auto& [key, value] : extra.items()) arguments[key] = value;
    return app.call("start_codex_session", std::move(arguments));
  }

  std::vector<Json> codex_events(const std::string& id) const {
    std::vector<Json> payloads;
    for (const auto& [name, payload] : app.events.events()) {
      if (name == "quorvanta:codex-event:" + id) payloads.push_back(payload);
    }
    return payloads;
  }

  std::vector<std::string> codex_kinds(const std::string& id) const {
    std::vector<std::string> names;
    for (const auto& payload : codex_events(id)) names.push_back(payload["kind"]);
    return names;
  }

  // Waits until the stand-in wrote the notification `method` (which its
  // transcript writes once it read everything before it) or gave up on a
  // line it did not expect; fails the test with the stand-in's complaint.
  void expect_played(const std::string& session, const std::string& name,
                     const std::string& method) {
    const fs::path mismatch = transcript(name).string() + ".mismatch";
    const auto reached = [&] {
      for (const auto& payload : codex_events(session)) {
        if (payload["kind"] == method) return true;
      }
      return false;
    };
    ASSERT_TRUE(eventually([&] { return reached() || fs::exists(mismatch); }));
    EXPECT_FALSE(fs::exists(mismatch)) << read_text(mismatch);
  }

  int stand_in_pid(const std::string& name) const {
    const std::string pid_file = transcript(name).string() + ".pid";
    eventually([&] { return fs::exists(pid_file) && !read_text(pid_file).empty(); });
    return std::stoi(read_text(pid_file));
  }

  codex::CodexManager& codex_manager() { return app.handle.state()->codex(); }
};

}  // namespace quorvanta::codex::test
