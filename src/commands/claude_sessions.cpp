// Commands of Claude Code sessions: start, turns, answers to permission
// requests, interrupt and stop, the session's own MCP servers, and the list
// of running agent sessions.

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app_events/app_handle.hpp"
#include "claude/claude_launch.hpp"
#include "commands/areas.hpp"
#include "commands/claude_models.hpp"
#include "commands/frame.hpp"
#include "commands/registry.hpp"

namespace quorvanta::commands {
namespace {

// The Claude Code manager, reached from a worker through the application.
std::expected<claude::ClaudeManager*, std::string> claude_manager(app_events::AppHandle& app) {
  AppState* state = app.state();
  // The state can be absent when a worker asks for it, so this is tested before the dereference
  // below and becomes an ordinary error answer.
  if (state == nullptr) return std::unexpected(std::string(detail::kStateUnavailable));
  // The pointer is borrowed from the application state; callers must not delete it or keep it
  // beyond that state.
  return &state->claude();
}

}  // namespace

// Checks the requested model first and starts the session only if it is not refused, so a refusal
// leaves the manager untouched.
Answer start_claude_session(app_events::AppHandle& app, AppState& state,
                            const std::string& session_id, const std::string& cwd,
                            const std::optional<std::string>& resume_id, bool session_recap,
                            const std::string& permission_mode,
                            const std::optional<std::string>& executable_path,
                            const std::optional<std::string>& model) {
  // Only a model the installed Claude Code lists reaches its command line.
  if (model && claude::valid_model_name(*model) && executable_path) {
    // The query can run Claude Code twice, for --version and then for --help, each under the
    // default bound of 10 seconds, so a start with a model may take about 20 seconds longer.
    // Without an executable path, or with a name that valid_model_name rejects, the query is
    // skipped and start() receives the model as it came.
    if (auto refusal = claude::model_refusal(*model, query_claude_models(*executable_path))) {
      return std::unexpected(std::move(*refusal));
    }
  }
  return json_answer(state.claude().start(app, session_id, cwd, resume_id, session_recap,
                                          permission_mode, executable_path, model));
}

// Every running agent session, by provider and then by session ID, bytewise.
std::vector<agent_process::ActiveAgentSession> query_active_agent_sessions(AppState& state) {
  // Claude rows are collected first and Codex rows appended; the sort below settles the final
  // order.
  auto rows = state.claude().active_sessions();
  std::ranges::move(state.codex().active_sessions(), std::back_inserter(rows));
  // Session IDs compare as text, so under one provider "10" comes before "9". Rows equal in both
  // keys keep the order they were collected in.
  std::ranges::stable_sort(rows, [](const auto& left, const auto& right) {
    if (left.provider != right.provider) return left.provider < right.provider;
    return left.runtime_session_id < right.runtime_session_id;
  });
  return rows;
}

// Most handlers call a manager directly through AppState. The two MCP server commands take the
// AppHandle instead and look the manager up inside run_blocking, where the work is done.
void register_claude_session_commands(CommandRegistry& registry) {
  // The names after the handler belong to its parameters by position, not counting AppHandle and
  // AppState: "resumeSessionId" fills resume_id, the third. Reordering one list without the other
  // would hand values to the wrong parameters.
  registry.add(
      "start_claude_session",
      [](app_events::AppHandle& app, AppState& state, std::string session_id, std::string cwd,
         std::optional<std::string> resume_id, bool session_recap, std::string permission_mode,
         std::optional<std::string> executable_path, std::optional<std::string> model) -> Answer {
        return start_claude_session(app, state, session_id, cwd, resume_id, session_recap,
                                    permission_mode, executable_path, model);
      },
      "sessionId", "cwd", "resumeSessionId", "sessionRecap", "permissionMode", "executablePath",
      "model");

  // "options" is accepted so that a caller may send it, but the parameter has no name and only the
  // session ID and text go on to send_turn.
  registry.add(
      "send_claude_turn",
      [](AppState& state, std::string session_id, std::string text, std::optional<Json>) -> Answer {
        return json_answer(state.claude().send_turn(session_id, text));
      },
      "sessionId", "text", "options");

  // The result is handed on as the JSON that arrived; its shape is not checked here.
  registry.add(
      "respond_claude_request",
      [](AppState& state, std::string session_id, std::string request_id, Json result) -> Answer {
        return json_answer(state.claude().respond_request(session_id, request_id, result));
      },
      "sessionId", "requestId", "result");

  registry.add(
      "interrupt_claude_turn",
      [](AppState& state, std::string session_id) -> Answer {
        return json_answer(state.claude().interrupt_turn(session_id));
      },
      "sessionId");

  registry.add(
      "stop_claude_session",
      [](AppState& state, std::string session_id) -> Answer {
        return json_answer(state.claude().stop(session_id));
      },
      "sessionId");

  registry.add(
      "query_claude_mcp_servers",
      [](app_events::AppHandle& app, std::string session_id) -> Answer {
        // The closure holds app and session_id by reference, so it must finish before this handler
        // returns.
        return run_blocking([&]() -> std::expected<Json, std::string> {
          const auto manager = claude_manager(app);
          if (!manager) return std::unexpected(manager.error());
          const auto servers = (*manager)->mcp_servers(session_id);
          if (!servers) return std::unexpected(servers.error());
          // Starts as an explicit array so that a session without servers answers [] and not null,
          // which a default-constructed Json would give.
          Json rows = Json::array();
          for (const auto& server : *servers) rows.push_back(server.to_json());
          return rows;
        });
      },
      "sessionId");

  registry.add(
      "manage_claude_mcp_server",
      [](app_events::AppHandle& app, std::string session_id, std::string name,
         std::string action) -> Answer {
        // Success carries no value here, only the error text does; a missing state and a refusal
        // by the manager are reported the same way.
        return run_blocking([&]() -> std::expected<void, std::string> {
          const auto manager = claude_manager(app);
          if (!manager) return std::unexpected(manager.error());
          return (*manager)->manage_mcp_server(session_id, name, action);
        });
      },
      "sessionId", "name", "action");

  registry.add(
      "query_active_agent_sessions",
      [](AppState& state) -> Answer {
        // As with the MCP servers, an explicit array keeps the answer a list when no session is
        // running.
        Json rows = Json::array();
        for (const auto& row : query_active_agent_sessions(state)) rows.push_back(row.to_json());
        return rows;
      });
}

}  // namespace quorvanta::commands
