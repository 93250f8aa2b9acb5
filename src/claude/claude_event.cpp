#include "claude/claude_event.hpp"

#include <fmt/format.h>

#include "app_events/app_handle.hpp"

namespace quorvanta::claude {
namespace {

Json optional_text(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

}  // namespace

Json ClaudeEvent::to_json() const {
  Json json = Json::object();
  json["sessionId"] = session_id;
  json["kind"] = kind;
  json["conversationId"] = optional_text(conversation_id);
  json["text"] = optional_text(text);
  json["requestId"] = optional_text(request_id);
  json["requestMethod"] = optional_text(request_method);
  json["data"] = data;
  return json;
}

std::string claude_event_name(std::string_view session_id) {
  return fmt::format("quorvanta:claude-event:{}", session_id);
}

void emit(app_events::AppHandle& app, std::string_view event_name, const ClaudeEvent& event) {
  try {
    app.events().emit(event_name, event.to_json());
  } catch (...) {
    // The interface may be going away; the event is simply lost.
  }
}

}  // namespace quorvanta::claude
