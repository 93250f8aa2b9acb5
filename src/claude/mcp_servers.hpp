#pragma once
// Claude Code's own MCP servers: the control actions that list, toggle and
// reconnect them, and the reading of Claude Code's answers.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.hpp"

namespace quorvanta::claude {

inline constexpr std::size_t kMcpServerLimit = 1000;
inline constexpr std::size_t kMcpServerNameLimit = 1024;

inline constexpr std::string_view kMcpStatusCheck = "claude_mcp_status";

struct ClaudeMcpServer {
  std::string name;    // as Claude Code reported it, untrimmed
  std::string status;  // "connected", "pending", "failed", "needs-auth" or "disabled"

  bool operator==(const ClaudeMcpServer&) const = default;
  [[nodiscard]] Json to_json() const;
};

// One change of a server: its request body and the capability it needs.
struct McpAction {
  Json body;
  std::string_view capability_check;
};

Json mcp_status_body();
// For "enable", "disable" or "reconnect"; none for any other action.
std::optional<McpAction> mcp_server_action(std::string_view action, const std::string& server_name);

// The result object of a control response record, or why it is none.
std::expected<Json, std::string> read_control_response(const Json& record);

// Whether a failed action's text says Claude Code does not know the action.
bool names_unsupported_control(std::string_view failure);

// The servers of a status result, in Claude Code's order and without our
// permission server, or why the list is unusable.
std::expected<std::vector<ClaudeMcpServer>, std::string> read_mcp_servers(const Json& result);

}  // namespace quorvanta::claude
