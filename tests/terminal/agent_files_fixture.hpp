#pragma once
// A private home with the agents' session folders, and helpers that write
// session files in the agents' record shapes with chosen modification times.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/json.hpp"
#include "support/scoped_environment.hpp"
#include "support/temp_directory.hpp"
#include "support/test_app.hpp"

namespace quorvanta::testing {

class AgentFilesFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    environment.set("HOME", home().string())
        .unset("USERPROFILE")
        .set("CODEX_HOME", codex_home().string());
  }

  std::filesystem::path home() const { return dir / "home"; }
  std::filesystem::path codex_home() const { return dir / "codex-home"; }
  std::filesystem::path claude_root() const { return home() / ".claude/projects"; }
  std::filesystem::path codex_root() const { return codex_home() / "sessions"; }

  // Writes JSON Lines, one record a line, each ended by a line feed.
  static std::filesystem::path write_records(const std::filesystem::path& path,
                                             const std::vector<nlohmann::json>& records) {
    std::string text;
    for (const auto& record : records) text += record.dump() + "\n";
    write_file(path, text);
    return path;
  }

  static void set_modified(const std::filesystem::path& path, std::uint64_t millis) {
    const timespec times[2] = {
        {static_cast<time_t>(millis / 1000), static_cast<long>(millis % 1000) * 1'000'000},
        {static_cast<time_t>(millis / 1000), static_cast<long>(millis % 1000) * 1'000'000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
  }

  // A Claude Code user record with its text and working directory.
  static nlohmann::json claude_user(const std::string& text, const std::string& cwd = "/work") {
    return {{"type", "user"}, {"cwd", cwd}, {"message", {{"role", "user"}, {"content", text}}}};
  }

  // A Codex user message record.
  static nlohmann::json codex_user(const std::string& text) {
    return {{"type", "response_item"},
            {"payload", {{"type", "message"}, {"role", "user"}, {"content", text}}}};
  }

  // The first record of a Codex session file.
  static nlohmann::json codex_meta(const std::string& id, const std::string& cwd = "/work") {
    return {{"type", "session_meta"}, {"payload", {{"id", id}, {"cwd", cwd}}}};
  }

  TempDirectory dir;
  ScopedEnvironment environment;
  TestApp app;
};

}  // namespace quorvanta::testing
