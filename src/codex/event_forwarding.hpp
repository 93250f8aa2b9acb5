#pragma once
// The app-server's messages after the handshake, turned into events for the
// interface by the session's reader thread.

#include <optional>
#include <string>
#include <string_view>

#include "codex/codex_event.hpp"
#include "codex/codex_wire.hpp"
#include "support/json.hpp"

namespace quorvanta::app_events {
class AppHandle;
}

namespace quorvanta::codex {

// The event for one line of output; none for a blank line, a line that is
// not JSON, or a response we do not report.
std::optional<CodexEvent> event_for_line(std::string_view line, const std::string& session_id,
                                         const std::string& thread_id);

// Forwards every line until the output ends, fails or is not UTF-8. The
// session stays registered when it returns.
void read_events(CodexOutput& output, app_events::AppHandle& app, const std::string& event_name,
                 const std::string& session_id, const std::string& thread_id);

}  // namespace quorvanta::codex
