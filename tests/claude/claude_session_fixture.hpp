#pragma once
// An application with Claude Code sessions whose agent is the stand-in of
// claude_stand_in.hpp, a private home, PATH and temporary directory, and
// helpers that wait for a session's events.

#include <gtest/gtest.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "claude/claude_stand_in.hpp"
#include "commands/app_state.hpp"
#include "process_environment/discovery_cache.hpp"
#include "support/scoped_environment.hpp"
#include "support/stand_in.hpp"
#include "support/temp_directory.hpp"
#include "support/test_app.hpp"

namespace quorvanta::claude::test {

namespace fs = std::filesystem;

inline constexpr std::string_view kRateLimitLine =
    R"({"request":{"skip_behaviors":true,"subtype":"get_usage"},"request_id":"quorvanta-rate-limits","type":"control_request"})";

inline std::string read_text(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

inline std::vector<std::string> read_lines(const fs::path& path) {
  std::vector<std::string> lines;
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

// The failure text of an answer; empty when it succeeded.
template <typename T>
std::string error_text(const std::expected<T, std::string>& answer) {
  return answer ? std::string() : answer.error();
}

// Polls until the condition holds, for up to twenty seconds.
template <typename Condition>
bool eventually(Condition condition) {
  for (int i = 0; i < 2000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

// Writes the transcript `<dir>/<name>.transcript` and the script `<dir>/<name>`
// that plays it through this test binary (see tests/main.cpp) as the agent
// `marker` selects; answers the script's path.
inline std::string write_agent_stand_in(const fs::path& dir, const std::string& name,
                                        const std::vector<std::string>& lines,
                                        std::string_view marker = kStandInMarker) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  const fs::path transcript = dir / (name + ".transcript");
  testing::write_file(transcript, text);
  const fs::path tests_binary = fs::read_symlink("/proc/self/exe");
  testing::write_script(dir / name, "exec '" + tests_binary.string() + "' " + std::string(marker) +
                                        " '" + transcript.string() + "' \"$@\"\n");
  return (dir / name).string();
}

class ClaudeSessionFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir / "home");
    fs::create_directories(tmp());
    fs::create_directories(cwd());
    testing::write_script(dir / "login-shell", "exit 0\n");
    environment.set("HOME", (dir / "home").string())
        .set("SHELL", (dir / "login-shell").string())
        .set("TMPDIR", tmp().string());
    discovery_cache::advance();
    app.handle.register_state(
        std::make_unique<commands::AppState>(dir / "repositories.json", std::nullopt));
  }

  fs::path tmp() const { return dir / "tmp"; }
  fs::path cwd() const { return dir / "work"; }
  fs::path transcript(const std::string& name) const { return dir / (name + ".transcript"); }

  // A Claude Code executable that plays these transcript lines.
  std::string agent(const std::string& name, const std::vector<std::string>& lines) {
    return write_agent_stand_in(dir.path(), name, lines);
  }

  commands::Answer start(const std::string& id, const std::string& executable,
                         Json extra = Json::object()) {
    Json arguments = {{"sessionId", id},
                      {"cwd", cwd().string()},
                      {"sessionRecap", false},
                      {"permissionMode", "acceptEdits"},
                      {"executablePath", executable}};
    for (const auto& [key, value] : extra.items()) arguments[key] = value;
    return app.call("start_claude_session", std::move(arguments));
  }

  std::vector<Json> events(const std::string& id) const {
    std::vector<Json> payloads;
    for (const auto& [name, payload] : app.events.events()) {
      if (name == "quorvanta:claude-event:" + id) payloads.push_back(payload);
    }
    return payloads;
  }

  std::vector<std::string> kinds(const std::string& id) const {
    std::vector<std::string> names;
    for (const auto& payload : events(id)) names.push_back(payload["kind"]);
    return names;
  }

  // The first event of that kind, waiting for it.
  std::optional<Json> wait_for(const std::string& id, const std::string& kind) const {
    std::optional<Json> found;
    eventually([&] {
      for (const auto& payload : events(id)) {
        if (payload["kind"] == kind) {
          found = payload;
          return true;
        }
      }
      return false;
    });
    return found;
  }

  Json active_sessions() { return *app.call("query_active_agent_sessions"); }

  claude::ClaudeManager& manager() { return app.handle.state()->claude(); }

  testing::TempDirectory dir;
  testing::ScopedEnvironment environment;
  testing::TestApp app;
};

}  // namespace quorvanta::claude::test
