#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "claude/history_loader.hpp"
#include "support/json.hpp"
#include "support/scoped_environment.hpp"
#include "support/temp_directory.hpp"

namespace quorvanta::claude {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kCwd = "/work/my.repo";
const std::string kUserLine =
    R"({"type":"user","uuid":"u1","message":{"role":"user","content":[{"type":"text","text":"hi"}]}})";

class HistoryLoader : public ::testing::Test {
 protected:
  void SetUp() override { environment.set("HOME", (dir / "home").string()).unset("USERPROFILE"); }

  fs::path projects(const fs::path& home) const { return home / ".claude" / "projects"; }

  void write_transcript(const fs::path& folder, const std::string& id, const std::string& text) {
    fs::create_directories(folder);
    testing::write_file(folder / (id + ".jsonl"), text);
  }

  Json history(std::string_view id = "conv-1", std::string_view cwd = kCwd) {
    Json entries = Json::array();
    for (auto& entry : load_history(cwd, id)) entries.push_back(std::move(entry));
    return entries;
  }

  testing::TempDirectory dir;
  testing::ScopedEnvironment environment;
};

TEST_F(HistoryLoader, FindsTheConversationUnderTheHome) {
  const fs::path home = dir / "home";
  // The working directory's folder keeps its dot.
  write_transcript(projects(home) / "-work-my.repo", "conv-1", kUserLine + "\n");
  EXPECT_EQ(history().size(), 1u);
  // Stored under another project folder: the scan finds it.
  write_transcript(projects(home) / "-elsewhere", "conv-2", kUserLine + "\n");
  EXPECT_EQ(history("conv-2").size(), 1u);
  // An ID that would leave the projects folder reads nothing.
  write_transcript(projects(home), "x", kUserLine + "\n");
  EXPECT_EQ(history("../x"), Json::array());
  EXPECT_EQ(history("missing"), Json::array());

  environment.unset("HOME").set("USERPROFILE", (dir / "profile").string());
  EXPECT_EQ(history(), Json::array());
  write_transcript(projects(dir / "profile") / "-work-my.repo", "conv-1", kUserLine + "\n");
  EXPECT_EQ(history().size(), 1u);
  environment.unset("USERPROFILE");
  EXPECT_EQ(history(), Json::array());
}

TEST_F(HistoryLoader, ReadsFilesOfAtMostEightMebibytes) {
  const fs::path folder = projects(dir / "home") / "-work-my.repo";
  std::string text = kUserLine + "\n";
  text += std::string(kHistoryFileLimit - text.size() - 1, ' ') + "\n";
  ASSERT_EQ(text.size(), 8'388'608u);
  write_transcript(folder, "conv-1", text);
  EXPECT_EQ(history().size(), 1u);
  write_transcript(folder, "conv-1", text + " ");
  EXPECT_EQ(history(), Json::array());
  write_transcript(folder, "conv-1", kUserLine + "\n\xff\n");
  EXPECT_EQ(history(), Json::array());
}

TEST_F(HistoryLoader, KeepsTheLast160Entries) {
  std::string text;
  for (int i = 0; i < 200; ++i) {
    text += R"({"type":"assistant","uuid":"m)" + std::to_string(i) +
            R"(","message":{"content":[{"type":"text","text":"t"}]}})" + "\n";
  }
  write_transcript(projects(dir / "home") / "-work-my.repo", "conv-1", text);
  const Json entries = history();
  ASSERT_EQ(entries.size(), 160u);
  EXPECT_EQ(entries.front()["id"], "m40");
  EXPECT_EQ(entries.back()["id"], "m199");
}

TEST_F(HistoryLoader, TurnsRecordsIntoEntries) {
  const std::vector<std::string> records = {
      // Messages: the message's own ID first, else the record's.
      kUserLine,
      R"({"type":"assistant","uuid":"u2","message":{"id":7,"content":[{"type":"text","text":"a"},{"type":"text","text":"b"}]}})",
      // Tools of an assistant message, then their results.
      R"({"type":"assistant","message":{"id":"m3","content":[)"
      R"({"type":"text","text":"running"},)"
      R"({"type":"tool_use","id":"b1","name":"Bash","input":{"command":"make","cwd":"/w","description":"Build"}},)"
      R"({"type":"tool_use","id":"b2","name":"Bash","input":{"command":"ls","cwd":3}},)"
      R"({"type":"tool_use","id":"w1","name":"Write","input":{"file_path":"a.txt","content":"a\nb\n"}},)"
      R"({"type":"tool_use","id":"e1","name":"Edit","input":{"path":"b.txt","old_string":"","new_string":"x"}},)"
      R"({"type":"tool_use","id":"g1","name":"Grep","input":{"pattern":"x"}},)"
      R"({"type":"tool_use","id":"b3","name":"Bash","input":{}}]}})",
      R"({"type":"user","message":{"content":[)"
      R"({"type":"tool_result","tool_use_id":"b1","is_error":true,"content":"boom"},)"
      R"({"type":"tool_result","tool_use_id":"b2","content":[{"type":"text","text":"x"}]},)"
      R"({"type":"tool_result","tool_use_id":"w1","content":"ok"},)"
      R"({"type":"tool_result","tool_use_id":"nobody","content":"lost"}]}})",
      // Background reviews: with the record's ID and a reminder, or numbered.
      R"({"type":"user","uuid":"r1","message":{"content":"<task-notification><summary> Reviewed </summary><system-reminder>Look</system-reminder></task-notification>"}})",
      R"({"type":"user","message":{"content":"<task-notification><summary>Second</summary></task-notification>"}})",
      // A tool's notification is no review; a peer's message skips the check.
      R"({"type":"user","message":{"content":"<task-notification><tool-use-id>t</tool-use-id><summary>S</summary></task-notification>"}})",
      R"({"type":"user","uuid":"p1","timestamp":"2026-01-02T03:04:05Z","origin":{"kind":"peer","senderTaskId":"task-\u00e9bcdefghij","body":"from a peer"},)"
      R"("message":{"content":"<task-notification><summary>S</summary></task-notification>"}})",
      R"({"type":"user","isCompactSummary":true,"uuid":"c1","message":{"content":[{"type":"text","text":"Summary"}]}})",
      // Nothing from other types, plain strings or broken lines.
      R"({"type":"user","message":{"content":"plain words"}})",
      R"({"type":"system","content":[{"type":"text","text":"s"}]})",
      R"({"type":"summary","content":[{"type":"text","text":"s"}]})",
      R"({"type":"result","content":[{"type":"text","text":"s"}]})",
      "{broken",
  };
  std::string text;
  for (const auto& record : records) text += record + "\r\n";
  write_transcript(projects(dir / "home") / "-work-my.repo", "conv-1", text);

  const Json expected = Json::parse(R"([
    {"id":"u1","role":"user","text":"hi"},
    {"id":null,"role":"assistant","text":"ab"},
    {"id":"m3","role":"assistant","text":"running"},
    {"command":"make","cwd":"/w","id":"b1","output":"boom","reason":"Build","role":"activity","status":"failed"},
    {"command":"ls","cwd":null,"id":"b2","output":"","reason":null,"role":"activity","status":"completed"},
    {"files":[{"additions":3,"deletions":0,"path":"a.txt"}],"id":"w1","output":"ok","role":"activity","status":"completed"},
    {"files":[{"additions":1,"deletions":0,"path":"b.txt"}],"id":"e1","role":"activity","status":"inProgress"},
    {"activityKind":"backgroundReview","command":"Reviewed","id":"background-review-r1","output":"Look","role":"activity","status":"completed"},
    {"activityKind":"backgroundReview","command":"Second","id":"background-review-8","role":"activity","status":"completed"},
    {"agentId":"task-\u00e9bcdefghij","agentLabel":"Claude \u00b7 task-\u00e9bc","id":"p1","occurredAt":"2026-01-02T03:04:05Z","role":"assistant","text":"from a peer"},
    {"activityKind":"compaction","command":"Claude compacted session.","id":"compaction-c1","output":"Summary","role":"activity","status":"completed"}
  ])");
  const Json entries = history();
  ASSERT_EQ(entries.size(), expected.size()) << entries.dump(1);
  // Compared with key order: every entry's keys come in byte order.
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(entries[i].dump(), expected[i].dump());
}

TEST(BackgroundReview, NeedsASummaryAndNoToolUse) {
  struct Case {
    nlohmann::json content;
    std::optional<std::string> summary;
  };
  const std::vector<Case> cases = {
      {"<task-notification><summary>S</summary>", "S"},
      {"<summary>S</summary>", std::nullopt},
      {"<task-notification><summary>  </summary>", std::nullopt},
      {"<task-notification><summary>S", std::nullopt},
      {nlohmann::json::array({{{"type", "text"}, {"text", "<task-notification><summary>S</summary>"}}}),
       std::nullopt},
  };
  for (const auto& c : cases) {
    const auto review = claude_background_review(c.content);
    EXPECT_EQ(review ? std::optional(review->summary) : std::nullopt, c.summary) << c.content.dump();
  }
  EXPECT_EQ(claude_notification_value("<a> x </a><a>y</a>", "a"), "x");
}

}  // namespace
}  // namespace quorvanta::claude
