#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "claude/claude_session_fixture.hpp"
#include "claude/mcp_control_lines.hpp"
#include "tool_compatibility/observations.hpp"

namespace quorvanta::claude::test {
namespace {

// The stand-in expects this turn last: whatever was written before it and
// not read by the transcript shows as a mismatch.
const std::string kLastTurn =
    R"(read {"message":{"content":[{"text":"end","type":"text"}],"role":"user"},"type":"user"})";

class ClaudeMcp : public ClaudeSessionFixture {
 protected:
  // Ends the session through its last turn and answers whether the
  // stand-in read exactly what the transcript says.
  ::testing::AssertionResult transcript_played(const std::string& id) {
    if (!app.call("send_claude_turn", {{"sessionId", id}, {"text", "end"}})) {
      return ::testing::AssertionFailure() << "the session is gone";
    }
    if (!wait_for(id, "session/stopped")) return ::testing::AssertionFailure() << "no end";
    app.handle.release_state();  // joins the reader threads
    for (const auto& event : events(id)) {
      if (event["kind"] == "error") return ::testing::AssertionFailure() << event["text"];
    }
    return ::testing::AssertionSuccess();
  }

  std::optional<tool_compatibility::CapabilityStatus> observed(const std::string& executable,
                                                               std::string_view check) {
    const auto found = tool_compatibility::observation("claude", executable, check);
    if (!found) return std::nullopt;
    return found->status;
  }
};

TEST_F(ClaudeMcp, ListsTheServersClaudeCodeReportsWhenTheyPassTheChecks) {
  using enum tool_compatibility::CapabilityStatus;
  std::vector<std::pair<std::string, std::string>> thousand;
  for (int i = 0; i < 1000; ++i) thousand.emplace_back("server-" + std::to_string(i), "connected");
  auto thousand_and_one = thousand;
  thousand_and_one.emplace_back("one-more", "failed");
  const std::string longest(1024, 'n');

  struct Case {
    std::string name;
    std::string reply;
    Json answer;  // the list, or the failure text
    tool_compatibility::CapabilityStatus recorded;
  };
  const std::vector<Case> cases = {
      {"only ours", control_answer(mcp_server_list({{"quorvanta_permission", "connected"}})),
       Json::array(), Supported},
      {"names kept as they are",
       control_answer(
           mcp_server_list({{" edge ", "pending"}, {longest, "needs-auth"}, {"x", "disabled"}})),
       Json::array({{{"name", " edge "}, {"status", "pending"}},
                    {{"name", longest}, {"status", "needs-auth"}},
                    {{"name", "x"}, {"status", "disabled"}}}),
       Supported},
      {"a thousand", control_answer(mcp_server_list(thousand)), nullptr, Supported},
      {"a thousand and one", control_answer(mcp_server_list(thousand_and_one)),
       "Claude returned an invalid MCP server list", Unverified},
      {"duplicates", control_answer(mcp_server_list({{"a", "failed"}, {"a", "connected"}})),
       "Claude returned duplicate MCP server names", Unverified},
      {"our name twice",
       control_answer(mcp_server_list(
           {{"quorvanta_permission", "connected"}, {"quorvanta_permission", "connected"}})),
       "Claude returned duplicate MCP server names", Unverified},
      {"blank", control_answer(mcp_server_list({{"   ", "connected"}})),
       "Claude returned an invalid MCP server name", Unverified},
      {"too long", control_answer(mcp_server_list({{longest + "n", "connected"}})),
       "Claude returned an invalid MCP server name", Unverified},
      {"a tab", control_answer(mcp_server_list({{"a\tb", "connected"}})),
       "Claude returned an invalid MCP server name", Unverified},
      {"U+0085", control_answer(mcp_server_list({{"a\u0085b", "connected"}})),
       "Claude returned an invalid MCP server name", Unverified},
      {"letter case of a state", control_answer(mcp_server_list({{"a", "Connected"}})),
       "Claude returned an unfamiliar MCP connection state", Unverified},
      {"success without response", control_answer({{"subtype", "success"}}, true),
       "Claude returned an invalid MCP server list", Unverified},
      {"no subtype", R"(write {"type":"control_response","response":{"request_id":"$ID"}})",
       "Claude returned an unfamiliar MCP control response", Unverified},
      {"an error of Claude Code",
       control_answer({{"subtype", "error"}, {"error", "MCP is busy"}}, true), "MCP is busy",
       Unverified},
  };
  std::vector<std::string> lines = {std::string("read ") + std::string(kRateLimitLine)};
  for (const auto& c : cases) {
    lines.push_back(kMcpStatusRequest);
    lines.push_back(c.reply);
  }
  lines.push_back(kLastTurn);
  const std::string executable = agent("agent", lines);
  ASSERT_TRUE(start("s", executable));

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto listed = app.call("query_claude_mcp_servers", {{"sessionId", "s"}});
    if (c.answer.is_string()) {
      ASSERT_FALSE(listed);
      EXPECT_EQ(listed.error(), c.answer.get<std::string>());
    } else {
      ASSERT_TRUE(listed) << listed.error();
      if (c.answer.is_array()) {
        EXPECT_EQ(*listed, c.answer);
      } else {
        EXPECT_EQ(listed->size(), 1000u);
      }
    }
    EXPECT_EQ(observed(executable, "claude_mcp_status"), c.recorded);
  }
  EXPECT_TRUE(transcript_played("s"));
}

TEST_F(ClaudeMcp, ChangesAServerThatIsStillListed) {
  using enum tool_compatibility::CapabilityStatus;
  const std::string listed =
      control_answer(mcp_server_list({{"a", "disabled"}, {"quorvanta_permission", "connected"}}));
  const std::string executable = agent(
      "agent",
      {std::string("read ") + std::string(kRateLimitLine),
       // A server no longer listed: only the status request.
       kMcpStatusRequest, listed,
       // Enabled.
       kMcpStatusRequest, listed,
       R"(read {"request":{"enabled":true,"serverName":"a","subtype":"mcp_toggle"},"request_id":"$ID","type":"control_request"})",
       control_answer(Json::object()),
       // Reconnecting is unknown to this Claude Code; the next try is refused before it is written.
       kMcpStatusRequest, listed,
       R"(read {"request":{"serverName":"a","subtype":"mcp_reconnect"},"request_id":"$ID","type":"control_request"})",
       control_answer({{"subtype", "error"}, {"error", "Unknown Control Request: mcp_reconnect"}},
                      true),
       kMcpStatusRequest, listed, kLastTurn});
  ASSERT_TRUE(start("s", executable));
  const auto manage = [&](const std::string& name, const std::string& action) {
    return app.call("manage_claude_mcp_server", {{"sessionId", "s"}, {"name", name}, {"action", action}});
  };

  EXPECT_EQ(error_text(manage("a", "Enable")), "Unknown MCP action");
  EXPECT_EQ(error_text(manage("quorvanta_permission", "disable")),
            "Quorvanta's permission server cannot be changed here.");
  EXPECT_EQ(error_text(manage("gone", "enable")),
            "This MCP server is no longer in the session. Refresh the list.");
  EXPECT_EQ(observed(executable, "claude_mcp_toggle"), std::nullopt);

  EXPECT_EQ(manage("a", "enable"), Json(nullptr));
  EXPECT_EQ(observed(executable, "claude_mcp_toggle"), Supported);

  EXPECT_EQ(error_text(manage("a", "reconnect")), "Unknown Control Request: mcp_reconnect");
  EXPECT_EQ(observed(executable, "claude_mcp_reconnect"), Unsupported);
  EXPECT_EQ(error_text(manage("a", "reconnect")),
            "This Claude Code version does not support this MCP action. Update Claude Code and resume "
            "this session.");
  EXPECT_TRUE(transcript_played("s"));
  EXPECT_EQ(error_text(manage("a", "enable")), "application state is not available yet");
}

}  // namespace
}  // namespace quorvanta::claude::test
