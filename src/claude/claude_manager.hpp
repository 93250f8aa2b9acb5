#pragma once
// The Claude Code sessions of the application, by the interface's session ID.
// Releasing the manager stops every session and joins its threads.
//
// Lock order: the session map first, then at most one lock of a session
// (input, child, bridge stream, pending requests). The map's lock is held
// only for lookups, inserts and removals, never while writing to a child or
// waiting for one.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent_process/agent_process.hpp"
#include "agent_process/session_threads.hpp"
#include "claude/claude_session.hpp"
#include "claude/mcp_servers.hpp"
#include "support/json.hpp"

namespace quorvanta::app_events {
class AppHandle;
}

namespace quorvanta::claude {

inline constexpr std::chrono::seconds kControlReplyWait{30};
inline constexpr std::size_t kMaxPendingControlRequests = 8;

class ClaudeManager {
 public:
  ClaudeManager();
  ClaudeManager(const ClaudeManager&) = delete;
  ClaudeManager& operator=(const ClaudeManager&) = delete;
  ~ClaudeManager();

  std::expected<void, std::string> start(app_events::AppHandle& app, const std::string& session_id,
                                         const std::string& cwd,
                                         const std::optional<std::string>& resume_id,
                                         bool session_recap, const std::string& permission_mode,
                                         const std::optional<std::string>& executable_path,
                                         const std::optional<std::string>& model = std::nullopt);

  // Ends the session; an unknown ID is no error.
  std::expected<void, std::string> stop(const std::string& session_id);
  void stop_all();
  std::vector<agent_process::ActiveAgentSession> active_sessions();

  std::expected<void, std::string> send_turn(const std::string& session_id, const std::string& text);
  // Ends the session's Claude Code process: there is no in-band interrupt.
  std::expected<void, std::string> interrupt_turn(const std::string& session_id);
  std::expected<void, std::string> respond_request(const std::string& session_id,
                                                   const std::string& request_id,
                                                   const Json& result);

  // One MCP control action: the request written, Claude Code's answer read
  // into its result object, and what it proved recorded against the
  // session's executable.
  std::expected<Json, std::string> mcp_request(
      const std::string& session_id, std::string_view capability_check, const Json& body,
      std::chrono::milliseconds wait = kControlReplyWait);

  // Claude Code's own MCP servers, asked afresh every time.
  std::expected<std::vector<ClaudeMcpServer>, std::string> mcp_servers(const std::string& session_id);
  // Enables, disables or reconnects one of them.
  std::expected<void, std::string> manage_mcp_server(const std::string& session_id,
                                                     const std::string& name,
                                                     const std::string& action);

 private:
  struct ControlReplyRecord {
    Json record;  // the control response, whole
    std::filesystem::path executable;
  };

  // Sends a control request and waits for its control response record.
  std::expected<ControlReplyRecord, std::string> control_exchange(
      const std::string& session_id, std::string_view capability_check, const Json& body,
      std::chrono::milliseconds wait);
  // The session's executable, when it still runs.
  std::optional<std::filesystem::path> running_executable(const std::string& session_id);

  // Removes the session; none when there is none. The error is the lock's.
  std::expected<std::optional<ClaudeSession>, std::string> remove(const std::string& session_id);
  std::expected<void, std::string> end(ClaudeSession session);

  SharedSessionMap sessions_;
  agent_process::SessionThreads readers_;
};

}  // namespace quorvanta::claude
