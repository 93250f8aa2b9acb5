// Commands of Codex sessions: start, turns, steering, interrupts, answers to
// the app-server's requests, the two refreshes and stop; and the removal of
// a saved Codex command rule, which needs no session.

#include <optional>
#include <string>
#include <vector>

#include "app_events/app_handle.hpp"
#include "codex/codex_turns.hpp"
#include "commands/areas.hpp"
#include "commands/codex_exec_policy.hpp"
#include "commands/frame.hpp"
#include "commands/registry.hpp"

namespace quorvanta::commands {
// Passes the arguments on unchanged to the Codex state inside AppState and turns the result, a
// value or an error, into an Answer. The app handle goes along too, which the other commands here
// do without. Both optionals reach start as they came, so an absent thread or executable is dealt
// with there and not here.
Answer start_codex_session(app_events::AppHandle& app, AppState& state,
                           const std::string& session_id, const std::string& cwd,
                           const std::optional<std::string>& resume_thread_id,
                           const std::optional<std::string>& executable_path) {
  return json_answer(
      state.codex().start(app, session_id, cwd, resume_thread_id, executable_path));
}

// The strings after each handler name its JSON arguments in the order of its parameters; AppHandle
// and AppState are supplied by the registry and get no name. Many parameters share the type
// std::string, so two names in the wrong order would still compile and would swap the values at
// run time.
void register_codex_session_commands(CommandRegistry& registry) {
  // Runs on the worker pool: the handshake waits for the app-server.
  registry.add(
      "start_codex_session",
      [](app_events::AppHandle& app, AppState& state, std::string session_id, std::string cwd,
         std::optional<std::string> resume_thread_id,
         std::optional<std::string> executable_path) -> Answer {
        return start_codex_session(app, state, session_id, cwd, resume_thread_id,
                                   executable_path);
      },
      "sessionId", "cwd", "resumeThreadId", "executablePath");

  registry.add(
      "send_codex_turn",
      [](AppState& state, std::string session_id, std::string text,
         std::vector<std::string> image_paths,
         std::optional<codex::CodexTurnOptions> options) -> Answer {
        return json_answer(state.codex().send_turn(session_id, text, image_paths, options));
      },
      "sessionId", "text", "imagePaths", "options");

  // Unlike send_codex_turn, this takes the id of a turn as well as of the session, since the text
  // is meant for a turn already begun. It carries a skill selection instead of the full turn
  // options.
  registry.add(
      "steer_codex_turn",
      [](AppState& state, std::string session_id, std::string turn_id, std::string text,
         std::vector<std::string> image_paths,
         std::optional<codex::CodexSkillSelection> skill) -> Answer {
        return json_answer(
            state.codex().steer_turn(session_id, turn_id, text, image_paths, skill));
      },
      "sessionId", "turnId", "text", "imagePaths", "skill");

  registry.add(
      "interrupt_codex_turn",
      [](AppState& state, std::string session_id, std::string turn_id) -> Answer {
        return json_answer(state.codex().interrupt_turn(session_id, turn_id));
      },
      "sessionId", "turnId");

  // The request id and the result stay raw Json, so the id keeps the JSON type it was sent with (7
  // is not turned into "7") and the result may have whatever shape the request calls for.
  registry.add(
      "respond_codex_request",
      [](AppState& state, std::string session_id, Json request_id, Json result) -> Answer {
        return json_answer(state.codex().respond_request(session_id, request_id, result));
      },
      "sessionId", "requestId", "result");

  registry.add(
      "refresh_codex_rate_limits",
      [](AppState& state, std::string session_id) -> Answer {
        return json_answer(state.codex().refresh_rate_limits(session_id));
      },
      "sessionId");

  registry.add(
      "refresh_codex_skills",
      [](AppState& state, std::string session_id) -> Answer {
        return json_answer(state.codex().refresh_skills(session_id));
      },
      "sessionId");

  registry.add(
      "stop_codex_session",
      [](AppState& state, std::string session_id) -> Answer {
        return json_answer(state.codex().stop(session_id));
      },
      "sessionId");

  // The handler asks for no AppState, which is why it works without a session. The prefix arrives
  // as separate words, so nothing has to be split here: ["git", "push"] is two words, while ["git
  // push"] is a single one.
  registry.add(
      "remove_codex_exec_policy_rule",
      [](std::vector<std::string> command_prefix) -> Answer {
        return json_answer(remove_codex_exec_policy_rule(command_prefix));
      },
      "commandPrefix");
}

}  // namespace quorvanta::commands
