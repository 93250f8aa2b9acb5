#pragma once
// Claude Code's stream-JSON output turned into events for the interface, one
// record at a time, with the answers to our control requests handed back to
// their waiters and the session torn down when the output ends.

#include <filesystem>
#include <string>

#include "agent_process/agent_process.hpp"
#include "claude/claude_session.hpp"
#include "support/buffered_reader.hpp"

namespace quorvanta::app_events {
class AppHandle;
}

namespace quorvanta::claude {

struct EventStreamContext {
  app_events::AppHandle& app;
  std::string event_name;
  std::string session_id;
  SharedSessionMap sessions;
  // Tells this reader's session from a later one under the same ID.
  agent_process::SharedChild child;
  std::filesystem::path executable;
};

// Reads to the end of the output; true when Claude Code confirmed its
// stream-JSON protocol with a session record carrying an ID.
bool read_events(support::BufferedReader& output, const EventStreamContext& context);

}  // namespace quorvanta::claude
