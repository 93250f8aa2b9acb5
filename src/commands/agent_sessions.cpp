// Commands over the agents' own session files: whether a session exists, the
// recent sessions offered for resuming, the session just started and the
// transcript of a session.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/areas.hpp"
#include "commands/frame.hpp"
#include "commands/registry.hpp"
#include "terminal/agent_session_files.hpp"
#include "terminal/agent_session_list.hpp"
#include "terminal/terminal_manager.hpp"

namespace quorvanta::commands {

Answer query_agent_session_exists(const std::string& agent, const std::string& cwd,
                                  const std::string& session_id) {
  return Json(terminal::agent_session_exists(agent, cwd, session_id));
}

Answer query_latest_agent_session(const std::string& agent, const std::string& cwd,
                                  std::uint64_t started_after) {
  const auto id = terminal::latest_agent_session(agent, cwd, started_after);
  return id ? Json(*id) : Json(nullptr);
}

Answer read_agent_session_messages(AppState& state, const std::string& agent,
                                   const std::string& session_id,
                                   std::optional<std::uint64_t> known_revision,
                                   bool force_subagent_scan) {
  return Json(state.terminals().read_agent_session_messages(agent, session_id, known_revision,
                                                            force_subagent_scan));
}

void register_agent_session_commands(CommandRegistry& registry) {
  registry.add(
      "query_agent_session_exists",
      [](std::string agent, std::string cwd, std::string session_id) -> Answer {
        return query_agent_session_exists(agent, cwd, session_id);
      },
      "agent", "cwd", "sessionId");

  registry.add(
      "query_recent_agent_sessions",
      [](std::string agent, std::string cwd, std::vector<std::string> owned_session_ids,
         std::optional<std::string> search_query, bool repo_only,
         std::optional<std::uint64_t> limit) -> Answer {
        terminal::RecentSessionsRequest request{std::move(agent), std::move(cwd),
                                                std::move(owned_session_ids),
                                                std::move(search_query), repo_only, limit};
        return run_blocking([&]() -> std::expected<Json, std::string> {
          return Json(terminal::recent_agent_sessions(request));
        });
      },
      "agent", "cwd", "ownedSessionIds", "searchQuery", "repoOnly", "limit");

  registry.add(
      "query_latest_agent_session",
      [](std::string agent, std::string cwd, std::uint64_t started_after) -> Answer {
        return query_latest_agent_session(agent, cwd, started_after);
      },
      "agent", "cwd", "startedAfter");

  registry.add(
      "read_agent_session_messages",
      [](AppState& state, std::string agent, std::string session_id,
         std::optional<std::uint64_t> known_revision,
         std::optional<bool> force_subagent_scan) -> Answer {
        return read_agent_session_messages(state, agent, session_id, known_revision,
                                           force_subagent_scan.value_or(false));
      },
      "agent", "sessionId", "knownRevision", "forceSubagentScan");
}

}  // namespace quorvanta::commands
