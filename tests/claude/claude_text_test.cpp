/*
 * Checks the small helpers that turn Claude data into text and JSON: tokens, message texts, sorted
 * output, events, and the results and keys of permissions. The tests hand literal input to a
 * helper and mostly compare the complete text that comes out, so key order, nulls and dropped
 * fields all count. They share no state and start no process.
 */
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>

#include "claude/claude_event.hpp"
#include "claude/message_text.hpp"
#include "claude/permission_prompt_server.hpp"
#include "claude/permission_token.hpp"
#include "support/json.hpp"

namespace quorvanta::claude {
namespace {

TEST(PermissionToken, IsLowerCaseHexadecimalHighNibbleFirst) {
  // 0x0f must give "0f", which shows that the leading zero is kept, and 0xa0 must give "a0" and
  // not "0a", which fixes the order of the two digits.
  const std::array<unsigned char, 4> bytes = {0x00, 0x0f, 0xa0, 0xff};
  EXPECT_EQ(permission_token_text(bytes), "000fa0ff");

  // 64 hexadecimal digits stand for 32 random bytes, so two equal tokens among four would mean
  // that the source is not random.
  std::set<std::string> drawn;
  for (int i = 0; i < 4; ++i) {
    const auto token = random_permission_token();
    ASSERT_TRUE(token) << token.error();
    EXPECT_EQ(token->size(), 64u);
    EXPECT_EQ(token->find_first_not_of("0123456789abcdef"), std::string::npos) << *token;
    drawn.insert(*token);
  }
  EXPECT_EQ(drawn.size(), 4u);
}

TEST(MessageText, JoinsTheStringTextsOfTheBlocks) {
  struct Case {
    const char* record;
    std::optional<std::string> text;
  };
  // A block counts by its string `text`, whatever its type: the "thinking" block gives "a", while
  // the number, the bare string and the null are skipped. No text at all gives none, not an empty
  // string. The record's own `content` is used only when `message` has none; a plain string there
  // still blocks it.
  const std::vector<Case> cases = {
      {R"({"message":{"content":[{"type":"text","text":"Hel"},{"type":"text","text":"lo"}]}})", "Hello"},
      {R"({"content":[{"type":"thinking","text":"a"},{"text":5},"b",{"text":null},{"text":"c"}]})", "ac"},
      {R"({"message":{"content":[{"type":"tool_use","id":"x"}]}})", std::nullopt},
      {R"({"message":{"content":"plain"},"content":[{"text":"own"}]})", std::nullopt},
      {R"({"message":{"role":"user"},"content":[{"text":"own"}]})", "own"},
      {R"({"type":"system"})", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(extract_message_text(Json::parse(c.record)), c.text) << c.record;
}

TEST(SortedCompactJson, OrdersEveryObjectsKeysByBytes) {
  // Sorting by bytes puts capitals before small letters and "e" before "é", whose first UTF-8 byte
  // is above the ASCII range. Objects inside arrays are sorted too, and the letter is written out
  // instead of escaped.
  const Json value = Json::parse(R"({"z":1,"B":[{"y":true,"x":null}],"a":{"\u00e9":"v","e":"w"},"A":"t\n"})");
  EXPECT_EQ(support::json::to_sorted_compact_text(value),
            "{\"A\":\"t\\n\",\"B\":[{\"x\":null,\"y\":true}],\"a\":{\"e\":\"w\",\"\u00e9\":\"v\"},\"z\":1}");
}

// Fields that are not set appear as null instead of being left out, so a receiver finds the same
// keys in each event.
TEST(ClaudeEvent, WritesAllSevenKeysInOrder) {
  const ClaudeEvent event{.session_id = "s", .kind = "error", .text = "boom"};
  EXPECT_EQ(support::json::to_compact_text(event.to_json()),
            R"({"sessionId":"s","kind":"error","conversationId":null,"text":"boom",)"
            R"("requestId":null,"requestMethod":null,"data":null})");
  EXPECT_EQ(claude_event_name("s"), "quorvanta:claude-event:s");
}

TEST(PermissionToolResult, MergesTheUpdatedInputOverTheCallsInput) {
  const Json input = Json::parse(R"({"command":"ls","timeout":5})");
  struct Case {
    const char* decision;
    const char* text;
  };
  // The decision's fields win and the call's input fills the gaps, so "pwd" keeps the timeout of
  // 5. An `updatedInput` that is missing or not an object leaves the input unchanged.
  // `sessionPermission` never reaches the result, and a decision that is not an object passes
  // through as it is.
  const std::vector<Case> cases = {
      {R"({"behavior":"allow","updatedInput":{"command":"pwd"}})",
       R"({"behavior":"allow","updatedInput":{"command":"pwd","timeout":5}})"},
      {R"({"behavior":"allow","updatedInput":"pwd","sessionPermission":true})",
       R"({"behavior":"allow","updatedInput":{"command":"ls","timeout":5}})"},
      {R"({"behavior":"allow"})", R"({"behavior":"allow","updatedInput":{"command":"ls","timeout":5}})"},
      {R"({"behavior":"deny","message":"no","sessionPermission":true})", R"({"behavior":"deny","message":"no"})"},
      {R"("odd")", R"("odd")"},
  };
  for (const auto& c : cases) {
    const Json result = permission_tool_result(Json::parse(c.decision), input);
    // The decision travels as JSON text inside a string, so its key order matters here as well.
    EXPECT_EQ(support::json::to_compact_text(result),
              support::json::to_compact_text(
                  Json::object({{"content", Json::array({Json::object({{"text", c.text}, {"type", "text"}})})}})))
        << c.decision;
  }
}

TEST(SessionPermissionKey, NamesThePathOrTheCommandOrTheWholeCall) {
  struct Case {
    const char* arguments;
    const char* key;
  };
  // The first usable string decides: `file_path` wins over `path`, and `filePath` over `command`.
  // A number or a null is passed over. The key says "file_path" even when the call spelled it
  // `filePath`, so both spellings share one key. With none of them, the whole call is the key, so
  // only an identical call matches.
  const std::vector<Case> cases = {
      {R"({"input":{"path":"/a","file_path":"/b"},"tool_name":"Edit"})", R"({"file_path":"/b","tool_name":"Edit"})"},
      {R"({"input":{"file_path":7,"filePath":"/c","command":"x"},"tool_name":"Edit"})",
       R"({"file_path":"/c","tool_name":"Edit"})"},
      {R"({"input":{"command":"make","path":null},"tool_name":"Bash"})", R"({"command":"make","tool_name":"Bash"})"},
      {R"({"input":{"query":"q"},"tool_name":"Grep"})", R"({"input":{"query":"q"},"tool_name":"Grep"})"},
      {R"({"input":{},"tool_name":"Bash"})", R"({"input":{},"tool_name":"Bash"})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(support::json::to_sorted_compact_text(session_permission_key(Json::parse(c.arguments))),
              c.key)
        << c.arguments;
  }
}

}  // namespace
}  // namespace quorvanta::claude
