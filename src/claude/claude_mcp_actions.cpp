// The MCP control actions of a Claude Code session: listing Claude Code's own
// servers and changing one of them.

#include <algorithm>

#include "claude/claude_manager.hpp"
#include "claude/permission_bridge.hpp"
#include "tool_compatibility/observations.hpp"

namespace quorvanta::claude {

// Runs one control exchange and unwraps its reply, filing the outcome as evidence about
// capability_check. If the exchange itself fails, nothing is recorded: without a reply there is no
// executable to attribute the evidence to.
std::expected<Json, std::string> ClaudeManager::mcp_request(const std::string& session_id,
                                                           std::string_view capability_check,
                                                           const Json& body,
                                                           std::chrono::milliseconds wait) {
  auto reply = control_exchange(session_id, capability_check, body, wait);
  if (!reply) return std::unexpected(reply.error());
  auto result = read_control_response(reply->record);
  if (!result) {
    // Only an error that names an unsupported control counts as "unsupported". Any other refusal
    // says nothing certain about the capability, so it stays "unverified".
    tool_compatibility::record_agent_capability(
        "claude", reply->executable, capability_check,
        names_unsupported_control(result.error()) ? "unsupported" : "unverified", result.error());
    return result;
  }
  // A listing is recorded once its servers passed their checks.
  if (capability_check != kMcpStatusCheck) {
    tool_compatibility::record_agent_capability("claude", reply->executable, capability_check,
                                                "supported",
                                                "Claude accepted the MCP session control action.");
  }
  return result;
}

// Copies the path out under the sessions lock, so the caller can record evidence without holding
// it.
std::optional<std::filesystem::path> ClaudeManager::running_executable(
    const std::string& session_id) {
  auto sessions = sessions_->lock();
  if (sessions.was_poisoned()) return std::nullopt;
  const auto found = sessions->find(session_id);
  if (found == sessions->end()) return std::nullopt;
  return found->second.executable_path;
}

std::expected<std::vector<ClaudeMcpServer>, std::string> ClaudeManager::mcp_servers(
    const std::string& session_id) {
  const auto result = mcp_request(session_id, kMcpStatusCheck, mcp_status_body());
  if (!result) return std::unexpected(result.error());
  auto servers = read_mcp_servers(*result);
  // The session can end between the reply and this lookup. Then nothing is recorded, but the
  // caller still gets the parsed servers or the parse error.
  if (const auto executable = running_executable(session_id)) {
    if (servers) {
      tool_compatibility::record_agent_capability(
          "claude", *executable, kMcpStatusCheck, "supported",
          "Claude returned MCP server names and connection states.");
    } else {
      tool_compatibility::record_agent_capability(
          "claude", *executable, kMcpStatusCheck, "unverified",
          "Claude returned an unfamiliar MCP status response.");
    }
  }
  return servers;
}

// Both local checks come before any request, so a reserved name or unknown action costs no
// exchange. A successful call makes two: a listing, then the change.
std::expected<void, std::string> ClaudeManager::manage_mcp_server(const std::string& session_id,
                                                                  const std::string& name,
                                                                  const std::string& action) {
  if (name == kPermissionServerName) {
    return std::unexpected(std::string("Quorvanta's permission server cannot be changed here."));
  }
  const auto change = mcp_server_action(action, name);
  if (!change) return std::unexpected(std::string("Unknown MCP action"));
  const auto servers = mcp_servers(session_id);
  if (!servers) return std::unexpected(servers.error());
  // Names must match exactly. An empty listing also lands here, because none_of is true for an
  // empty range.
  if (std::ranges::none_of(*servers, [&](const ClaudeMcpServer& server) { return server.name == name; })) {
    return std::unexpected(
        std::string("This MCP server is no longer in the session. Refresh the list."));
  }
  const auto changed = mcp_request(session_id, change->capability_check, change->body);
  if (!changed) return std::unexpected(changed.error());
  // The reply's content is dropped: success means that Claude accepted the action, and the new
  // state needs another listing.
  return {};
}

}  // namespace quorvanta::claude
