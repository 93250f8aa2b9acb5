#pragma once
// The payload of every Claude Code event the interface receives, and how it
// is sent.

#include <optional>
#include <string>
#include <string_view>

#include "support/json.hpp"

namespace quorvanta::app_events {
class AppHandle;
}

namespace quorvanta::claude {

struct ClaudeEvent {
  std::string session_id;
  std::string kind;
  std::optional<std::string> conversation_id;
  std::optional<std::string> text;
  std::optional<std::string> request_id;
  std::optional<std::string> request_method;
  Json data;  // null when the kind carries nothing

  // All seven keys, in this order, absent ones as null.
  [[nodiscard]] Json to_json() const;
};

// "quorvanta:claude-event:<session id>".
std::string claude_event_name(std::string_view session_id);

// Sends the event to the interface; a failure to deliver is ignored.
void emit(app_events::AppHandle& app, std::string_view event_name, const ClaudeEvent& event);

}  // namespace quorvanta::claude
