#pragma once
// Transcript lines of the Claude Code stand-in (claude_stand_in.hpp) for the
// MCP control requests: the status request read, and Claude Code's answers.

#include <string>
#include <utility>
#include <vector>

#include "support/json.hpp"

namespace quorvanta::claude::test {

inline const std::string kMcpStatusRequest =
    R"(read {"request":{"subtype":"mcp_status"},"request_id":"$ID","type":"control_request"})";

// Claude Code's answer to the request just read: a success carrying this
// response, or the whole `response` member when `whole` is set.
inline std::string control_answer(const Json& response, bool whole = false) {
  Json reply = whole
                   ? response
                   : Json({{"request_id", "$ID"}, {"subtype", "success"}, {"response", response}});
  reply["request_id"] = "$ID";
  return "write " + Json({{"type", "control_response"}, {"response", reply}}).dump();
}

inline Json mcp_server_list(const std::vector<std::pair<std::string, std::string>>& listed) {
  Json list = Json::array();
  for (const auto& [name, status] : listed) list.push_back({{"name", name}, {"status", status}});
  return {{"mcpServers", list}};
}

}  // namespace quorvanta::claude::test
