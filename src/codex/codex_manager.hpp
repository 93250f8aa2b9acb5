#pragma once
// The Codex sessions of the application, by the interface's session ID: one
// `codex app-server --stdio` child each, started with its handshake, written
// to by the turn operations and read by a reader thread of its own that
// turns its messages into events. Releasing the manager stops every session
// and joins the reader threads.
//
// Lock order: the session map, then one session's writer or child. The turn
// operations hold the map's lock while they write, so writes to all sessions
// are serialised and no session is stopped in the middle of a message.

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "agent_process/agent_process.hpp"
#include "agent_process/session_threads.hpp"
#include "codex/codex_session.hpp"
#include "codex/codex_turns.hpp"
#include "support/json.hpp"

namespace quorvanta::app_events {
class AppHandle;
}

namespace quorvanta::codex {

// How long the start waits for each answer of the handshake.
inline constexpr std::chrono::milliseconds kHandshakeResponseBound = std::chrono::seconds(60);

class CodexManager {
 public:
  CodexManager() = default;
  CodexManager(const CodexManager&) = delete;
  CodexManager& operator=(const CodexManager&) = delete;
  ~CodexManager();

  // Returns once the session is registered or the start failed; a failed
  // start leaves no app-server running.
  std::expected<void, std::string> start(
      app_events::AppHandle& app, const std::string& session_id, const std::string& cwd,
      const std::optional<std::string>& resume_thread_id,
      const std::optional<std::string>& executable_path,
      std::chrono::milliseconds response_bound = kHandshakeResponseBound);

  // Ends the session; an unknown ID is no error.
  std::expected<void, std::string> stop(const std::string& session_id);
  void stop_all();
  // One row per session whose child can be inspected, in no particular order.
  std::vector<agent_process::ActiveAgentSession> active_sessions();

  std::expected<void, std::string> send_turn(const std::string& session_id,
                                             const std::string& text,
                                             const std::vector<std::string>& image_paths,
                                             const std::optional<CodexTurnOptions>& options);
  std::expected<void, std::string> steer_turn(const std::string& session_id,
                                              const std::string& turn_id, const std::string& text,
                                              const std::vector<std::string>& image_paths,
                                              const std::optional<CodexSkillSelection>& skill);
  std::expected<void, std::string> interrupt_turn(const std::string& session_id,
                                                  const std::string& turn_id);
  // Answers a request of the app-server under its ID exactly as it came.
  std::expected<void, std::string> respond_request(const std::string& session_id,
                                                   const Json& request_id, const Json& result);
  // Both send nothing, and succeed, while the capability is known to be missing.
  std::expected<void, std::string> refresh_skills(const std::string& session_id);
  std::expected<void, std::string> refresh_rate_limits(const std::string& session_id);

 private:
  // Writes the message `build` makes for the session, under the map's lock.
  template <typename Build>
  std::expected<void, std::string> write_to(const std::string& session_id, Build build);

  CodexSessionMap sessions_;
  agent_process::SessionThreads readers_;
};

}  // namespace quorvanta::codex
