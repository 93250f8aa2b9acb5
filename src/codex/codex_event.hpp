#pragma once
// The payload of every event the interface receives for a Codex session, and
// how it is sent.

#include <optional>
#include <string>
#include <string_view>

#include "support/json.hpp"

namespace quorvanta::app_events {
class AppHandle;
}

namespace quorvanta::codex {

struct CodexEvent {
  std::string session_id;
  std::string kind;  // the app-server's method name, or one of our own kinds
  std::optional<std::string> thread_id;
  std::optional<std::string> turn_id;
  std::optional<std::string> item_id;
  std::optional<std::string> text;
  Json request_id;  // as the app-server sent it; null when there is none
  std::optional<std::string> request_method;
  Json data;  // null when there is nothing

  // All nine keys, in this order, absent ones as null.
  [[nodiscard]] Json to_json() const;
};

// "quorvanta:codex-event:<session id>".
std::string codex_event_name(std::string_view session_id);

// Sends the event to the interface; a failure to deliver is ignored.
void emit(app_events::AppHandle& app, std::string_view event_name, const CodexEvent& event);

}  // namespace quorvanta::codex
