#include "codex/codex_event.hpp"

#include <fmt/format.h>

#include "app_events/app_handle.hpp"

namespace quorvanta::codex {
namespace {

Json optional_text(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

}  // namespace

Json CodexEvent::to_json() const {
  Json json = Json::object();
  json["sessionId"] = session_id;
  json["kind"] = kind;
  json["threadId"] = optional_text(thread_id);
  json["turnId"] = optional_text(turn_id);
  json["itemId"] = optional_text(item_id);
  json["text"] = optional_text(text);
  json["requestId"] = request_id;
  json["requestMethod"] = optional_text(request_method);
  json["data"] = data;
  return json;
}

std::string codex_event_name(std::string_view session_id) {
  return fmt::format("quorvanta:codex-event:{}", session_id);
}

void emit(app_events::AppHandle& app, std::string_view event_name, const CodexEvent& event) {
  try {
    app.events().emit(event_name, event.to_json());
  } catch (...) {
    // The interface may be going away; the event is simply lost.
  }
}

}  // namespace quorvanta::codex
