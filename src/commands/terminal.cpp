// Commands of the console's terminals: starting shells and agent programs,
// their input, size and end, and which agents can be found.

#include <cstdint>
#include <optional>
#include <string>

#include "app_events/app_handle.hpp"
#include "commands/areas.hpp"
#include "commands/frame.hpp"
#include "commands/registry.hpp"
#include "terminal/agent_kind.hpp"
#include "terminal/terminal_manager.hpp"

namespace quorvanta::commands {
// Connects the terminal commands to the terminal manager held in AppState. Starting a shell,
// starting an agent and writing input have named functions with external linkage, which the
// registered handlers call; the other commands do their work inside the handler. A session is
// addressed by the sessionId the caller passes when starting it, and the later write, resize, stop
// and process queries use that same string. Results become an Answer through json_answer or an
// explicit Json conversion.
Answer start_terminal_session(app_events::AppHandle& app, AppState& state,
                              const std::string& session_id, const std::string& cwd,
                              const std::string& shell_path) {
  return json_answer(state.terminals().start(app, session_id, cwd, shell_path));
}

// Works like start_terminal_session, but takes an agent kind where that takes a shell path. An
// empty resume_session_id means that no earlier session was named.
Answer start_agent_session(app_events::AppHandle& app, AppState& state,
                           const std::string& session_id, const std::string& cwd,
                           terminal::AgentKind agent,
                           const std::optional<std::string>& resume_session_id) {
  return json_answer(
      state.terminals().start_agent(app, session_id, cwd, agent, resume_session_id));
}

// The input is taken by value and moved on to the manager, so a large paste is not copied again on
// this step.
Answer write_terminal_input(AppState& state, const std::string& session_id, std::string input) {
  return json_answer(state.terminals().write(session_id, std::move(input)));
}

void register_terminal_commands(CommandRegistry& registry) {
  registry.add(
      "start_terminal_session",
      [](app_events::AppHandle& app, AppState& state, std::string session_id, std::string cwd,
         std::string shell_path) -> Answer {
        return start_terminal_session(app, state, session_id, cwd, shell_path);
      },
      "sessionId", "cwd", "shellPath");

  // AgentKindArgument is the form that is decoded from JSON; its value member is unwrapped here,
  // so start_agent_session deals with the plain AgentKind.
  registry.add(
      "start_agent_session",
      [](app_events::AppHandle& app, AppState& state, std::string session_id, std::string cwd,
         terminal::AgentKindArgument agent,
         std::optional<std::string> resume_session_id) -> Answer {
        return start_agent_session(app, state, session_id, cwd, agent.value, resume_session_id);
      },
      "sessionId", "cwd", "agent", "resumeSessionId");

  registry.add(
      "write_terminal_input",
      [](AppState& state, std::string session_id, std::string input) -> Answer {
        return write_terminal_input(state, session_id, std::move(input));
      },
      "sessionId", "input");

  // Columns and rows are 16-bit, so each can hold 0 to 65535. They are passed in the order cols,
  // rows, and swapping them would compile unnoticed.
  registry.add(
      "resize_terminal_session",
      [](AppState& state, std::string session_id, std::uint16_t cols, std::uint16_t rows) -> Answer {
        return json_answer(state.terminals().resize(session_id, cols, rows));
      },
      "sessionId", "cols", "rows");

  registry.add(
      "stop_terminal_session",
      [](AppState& state, std::string session_id) -> Answer {
        return json_answer(state.terminals().stop(session_id));
      },
      "sessionId");

  registry.add(
      "query_terminal_process",
      [](AppState& state, std::string session_id) -> Answer {
        auto info = state.terminals().process_info(session_id);
        // A failed lookup ends here with the manager's own error, so info is dereferenced below
        // only when it holds a value.
        if (!info) return std::unexpected(std::move(info.error()));
        return Json(*info);
      },
      "sessionId");

  // This command needs neither the app handle nor the state: the detection settings come with the
  // call, and the list is built from them alone.
  registry.add(
      "query_available_agents",
      [](terminal::AgentDetectionSettings settings) -> Answer {
        return Json(terminal::available_agents(settings));
      },
      "settings");
}

}  // namespace quorvanta::commands
