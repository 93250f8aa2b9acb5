// Commands of Claude Code sessions: start, turns, answers to permission
// requests, interrupt and stop, and the list of running agent sessions.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/app_handle.hpp"
#include "commands/areas.hpp"
#include "commands/registry.hpp"

namespace quorvanta::commands {
namespace {

Answer null_answer(std::expected<void, std::string> result) {
  if (!result) return std::unexpected(std::move(result.error()));
  return Json(nullptr);
}

}  // namespace

Answer start_claude_session(app::AppHandle& app, AppState& state, const std::string& session_id,
                            const std::string& cwd, const std::optional<std::string>& resume_id,
                            bool session_recap, const std::string& permission_mode,
                            const std::optional<std::string>& executable_path) {
  return null_answer(state.claude().start(app, session_id, cwd, resume_id, session_recap,
                                          permission_mode, executable_path));
}

// Every running agent session, by provider and then by session ID, bytewise.
std::vector<agent_process::ActiveAgentSession> query_active_agent_sessions(AppState& state) {
  auto rows = state.claude().active_sessions();
  std::ranges::stable_sort(rows, [](const auto& left, const auto& right) {
    if (left.provider != right.provider) return left.provider < right.provider;
    return left.runtime_session_id < right.runtime_session_id;
  });
  return rows;
}

void register_claude_session_commands(CommandRegistry& registry) {
  registry.add(
      "start_claude_session",
      [](app::AppHandle& app, AppState& state, std::string session_id, std::string cwd,
         std::optional<std::string> resume_id, bool session_recap, std::string permission_mode,
         std::optional<std::string> executable_path) -> Answer {
        return start_claude_session(app, state, session_id, cwd, resume_id, session_recap,
                                    permission_mode, executable_path);
      },
      "sessionId", "cwd", "resumeSessionId", "sessionRecap", "permissionMode", "executablePath");

  registry.add(
      "send_claude_turn",
      [](AppState& state, std::string session_id, std::string text, std::optional<Json>) -> Answer {
        return null_answer(state.claude().send_turn(session_id, text));
      },
      "sessionId", "text", "options");

  registry.add(
      "respond_claude_request",
      [](AppState& state, std::string session_id, std::string request_id, Json result) -> Answer {
        return null_answer(state.claude().respond_request(session_id, request_id, result));
      },
      "sessionId", "requestId", "result");

  registry.add(
      "interrupt_claude_turn",
      [](AppState& state, std::string session_id) -> Answer {
        return null_answer(state.claude().interrupt_turn(session_id));
      },
      "sessionId");

  registry.add(
      "stop_claude_session",
      [](AppState& state, std::string session_id) -> Answer {
        return null_answer(state.claude().stop(session_id));
      },
      "sessionId");

  registry.add(
      "query_active_agent_sessions",
      [](AppState& state) -> Answer {
        Json rows = Json::array();
        for (const auto& row : query_active_agent_sessions(state)) rows.push_back(row.to_json());
        return rows;
      });
}

}  // namespace quorvanta::commands
