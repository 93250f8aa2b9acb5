#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "claude/event_stream.hpp"
#include "claude_schedule/claude_schedule.hpp"
#include "support/stand_in.hpp"
#include "support/temp_directory.hpp"
#include "support/test_app.hpp"
#include "tool_compatibility/observations.hpp"

namespace quorvanta::claude {
namespace {

// Runs the event stream over these output bytes for a session the map does
// not hold, and answers the events it sent.
class EventStreamTest : public ::testing::Test {
 protected:
  std::vector<Json> events_of(const std::string& output) {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    support::UniqueFd read_end(fds[0]);
    std::thread writer([fd = support::UniqueFd(fds[1]), &output] {
      (void)!::write(fd.get(), output.data(), output.size());
    });
    support::BufferedReader reader(read_end.get());
    const EventStreamContext context{app_.handle, "quorvanta:claude-event:s", "s",
                                     std::make_shared<SessionMap>(), nullptr, executable_};
    confirmed_ = read_events(reader, context);
    writer.join();
    std::vector<Json> payloads;
    for (const auto& [name, payload] : app_.events.events()) {
      EXPECT_EQ(name, "quorvanta:claude-event:s");
      payloads.push_back(payload);
    }
    return payloads;
  }

  void SetUp() override {
    testing::write_script(executable_, "echo '2.1.0 (Claude Code)'\n");
  }

  testing::TempDirectory dir_;
  std::filesystem::path executable_ = dir_ / "claude";
  testing::TestApp app_;
  bool confirmed_ = false;
};

std::string lines(const std::vector<std::string>& records) {
  std::string text;
  for (const auto& record : records) text += record + "\n";
  return text;
}

TEST_F(EventStreamTest, RecordsBecomeEventsInOrder) {
  std::string output = lines({
      R"({"type":"system","subtype":"status"})",
      "not json",
      R"({"subtype":"no type"})",
      "{\"type\":\"assistant\",\"bad\":\"\xff\"}",
      R"({"type":"system","subtype":"init","session_id":"conv-1"})",
      R"({"type":"stream_event","event":{"type":"message_start","message":{"role":"assistant"}}})",
      R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":"Hi"}}})",
      R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"thinking_delta","thinking":"hm"}}})",
      R"({"type":"stream_event"})",
      R"({"type":"assistant","parent_tool_use_id":"","message":{"role":"assistant","content":[{"type":"text","text":"A"},{"type":"tool_use","id":"t"},{"type":"text","text":"B"}]}})",
      R"({"type":"control_request","request_id":"req-1","request":{"subtype":"can_use_tool","tool_name":"Bash"}})",
      R"({"type":"control_response","response":{"request_id":"quorvanta-mcp-77","subtype":"success"}})",
      R"({"type":"control_response","response":{"request_id":"quorvanta-rate-limits","subtype":"success"}})",
      R"({"type":"user","message":{"content":[{"type":"text","text":"U"}]}})",
      R"({"type":"result","result":"done"})",
      R"({"type":"assistant","message":{"role":"assistant","content":[]}})",
      R"({"type":"assistant","parent_tool_use_id":null,"isSidechain":true,"message":{"role":"assistant","content":[]}})",
      R"({"type":"result"})",
  });
  output.pop_back();  // the last line may lack its line feed
  const auto events = events_of(output);
  struct Expected {
    std::string kind;
    Json conversation;
    Json text;
    Json request_id;
    Json request_method;
  };
  const std::vector<Expected> expected = {
      {"session/started", nullptr, nullptr, nullptr, nullptr},
      {"session/started", "conv-1", nullptr, nullptr, nullptr},
      {"turn/started", "conv-1", nullptr, nullptr, nullptr},
      {"stream/message_start", "conv-1", nullptr, nullptr, nullptr},
      {"message/delta", "conv-1", "Hi", nullptr, nullptr},
      {"stream/content_block_delta", "conv-1", nullptr, nullptr, nullptr},
      {"stream/event", "conv-1", nullptr, nullptr, nullptr},
      {"assistant/message", "conv-1", "AB", nullptr, nullptr},
      {"interaction/request", "conv-1", nullptr, "req-1", "can_use_tool"},
      {"claude/control_response", "conv-1", nullptr, nullptr, nullptr},
      {"account/rateLimits", "conv-1", nullptr, "quorvanta-rate-limits", "get_usage"},
      {"claude/user", "conv-1", "U", nullptr, nullptr},
      {"turn/completed", "conv-1", "done", nullptr, nullptr},
      {"turn/started", "conv-1", nullptr, nullptr, nullptr},
      {"assistant/message", "conv-1", nullptr, nullptr, nullptr},
      {"assistant/message", "conv-1", nullptr, nullptr, nullptr},
      {"turn/completed", "conv-1", nullptr, nullptr, nullptr},
  };
  ASSERT_EQ(events.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(events[i].dump());
    EXPECT_EQ(events[i]["sessionId"], "s");
    EXPECT_EQ(events[i]["kind"], expected[i].kind);
    EXPECT_EQ(events[i]["conversationId"], expected[i].conversation);
    EXPECT_EQ(events[i]["text"], expected[i].text);
    EXPECT_EQ(events[i]["requestId"], expected[i].request_id);
    EXPECT_EQ(events[i]["requestMethod"], expected[i].request_method);
  }
  EXPECT_EQ(events[8]["data"], Json({{"subtype", "can_use_tool"}, {"tool_name", "Bash"}}));
  EXPECT_TRUE(events[10]["data"].is_null());
  EXPECT_EQ(events[9]["data"]["response"]["request_id"], "quorvanta-mcp-77");
  EXPECT_TRUE(confirmed_);
  const auto handshake = tool_compatibility::observation("claude", executable_.string(), "claude_handshake");
  ASSERT_TRUE(handshake);
  EXPECT_EQ(handshake->status, tool_compatibility::CapabilityStatus::Supported);
}

TEST_F(EventStreamTest, AScheduledWakeupIsPendingUntilTheNextTurnStarts) {
  const auto events = events_of(lines({
      R"({"type":"assistant","message":{"role":"assistant","content":[{"type":"tool_use","name":"ScheduleWakeup","id":"w1","input":{"delaySeconds":300}}]}})",
      R"json({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"w1","content":[{"type":"text","text":"Next wakeup scheduled for 10:05 (in 300s)"}]}]}})json",
      R"({"type":"result"})",
      R"({"type":"assistant","message":{"role":"assistant","content":[]}})",
  }));
  std::vector<std::string> kinds;
  for (const auto& event : events) kinds.push_back(event["kind"]);
  EXPECT_EQ(kinds, (std::vector<std::string>{"turn/started", "assistant/message", "schedule/changed",
                                             "claude/user", "turn/completed", "schedule/changed",
                                             "turn/started", "assistant/message"}));
  EXPECT_EQ(events[2]["data"], Json({{"pending", true}}));
  EXPECT_EQ(events[5]["data"], Json({{"pending", false}}));
  EXPECT_FALSE(confirmed_);
  const auto wakeup =
      tool_compatibility::observation("claude", executable_.string(), "claude_scheduled_wakeup");
  ASSERT_TRUE(wakeup);
  EXPECT_EQ(wakeup->status, tool_compatibility::CapabilityStatus::Supported);
}

Json wakeup_call(const std::string& id, const Json& input) {
  return {{"type", "assistant"},
          {"message", {{"content", Json::array({{{"type", "tool_use"}, {"name", "ScheduleWakeup"},
                                                 {"id", id}, {"input", input}}})}}}};
}

Json wakeup_result(const std::string& id, const std::string& text, bool is_error = false) {
  Json element = {{"type", "tool_result"}, {"tool_use_id", id}, {"content", text}};
  if (is_error) element["is_error"] = true;
  return {{"type", "user"}, {"message", {{"content", Json::array({element})}}}};
}

TEST(ScheduledWakeup, OnlyConfirmedTrackedCallsChangeThePendingState) {
  const std::string scheduled = "Next wakeup scheduled for 10:05 (in 300s)";
  struct Case {
    std::string name;
    Json input;
    std::string result;
    bool is_error;
    std::optional<bool> answer;
  };
  const std::vector<Case> cases = {
      {"scheduled", {{"delaySeconds", 300}}, scheduled, false, true},
      {"a count of 0", {{"delaySeconds", 300}}, "Next wakeup scheduled for 10:05 (in 0s)", false, std::nullopt},
      {"an error", {{"delaySeconds", 300}}, scheduled, true, std::nullopt},
      {"no delay", {{"delaySeconds", 0}}, scheduled, false, std::nullopt},
      {"a fractional delay", {{"delaySeconds", 1.5}}, scheduled, false, std::nullopt},
      {"a stop", {{"stop", true}}, "Loop stopped; no further dynamic-loop wakeups scheduled.", false, false},
      {"a stop without the words", {{"stop", true}}, "Loop stopped.", false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    claude_schedule::ScheduledWakeup tracker;
    EXPECT_EQ(tracker.observe(wakeup_call("w", c.input)), std::nullopt);
    EXPECT_EQ(tracker.observe(wakeup_result("w", c.result, c.is_error)), c.answer);
    // Answered once: the call is no longer tracked.
    EXPECT_EQ(tracker.observe(wakeup_result("w", c.result)), std::nullopt);
  }
}

TEST(ScheduledWakeup, TracksAtMost128Calls) {
  claude_schedule::ScheduledWakeup tracker;
  for (int i = 0; i < 129; ++i) tracker.observe(wakeup_call("w" + std::to_string(i), {{"delaySeconds", 60}}));
  const std::string text = "Next wakeup scheduled for 10:05 (in 60s)";
  EXPECT_EQ(tracker.observe(wakeup_result("w128", text)), std::nullopt);
  EXPECT_EQ(tracker.observe(wakeup_result("w127", text)), true);
}

TEST(RootEvent, SubAgentAndSideChainRecordsAreNotRoot) {
  const std::vector<std::pair<Json, bool>> cases = {
      {{{"type", "assistant"}}, true},
      {{{"parent_tool_use_id", ""}}, true},
      {{{"parent_tool_use_id", nullptr}}, true},
      {{{"parent_tool_use_id", "toolu_1"}}, false},
      {{{"parentToolUseId", 0}}, false},
      {{{"agent_id", Json::object()}}, false},
      {{{"agentId", "a"}}, false},
      {{{"parent_tool_use_id", nullptr}, {"isSidechain", true}}, false},
      {{{"isSidechain", "true"}}, true},
  };
  for (const auto& [record, root] : cases) EXPECT_EQ(claude_schedule::is_root_event(record), root) << record.dump();
}

}  // namespace
}  // namespace quorvanta::claude
