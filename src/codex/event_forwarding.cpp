/*
 * Turns lines of JSON into events and emits them until the output can no longer be read. A line
 * with a string "method" becomes an event of that name; another JSON object is taken as a response
 * and recognised by the shape of its result, since responses carry no method. The session and
 * thread IDs passed in label the events, though a message's own thread ID takes precedence.
 */
#include "codex/event_forwarding.hpp"

#include <algorithm>

#include "support/utf8.hpp"

namespace quorvanta::codex {
namespace {

std::optional<std::string> string_member(const Json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// A missing key and an explicit null come out alike, so callers need only one test for absence.
Json member_or_null(const Json& object, std::string_view key) {
  const auto found = object.find(key);
  return found == object.end() ? Json(nullptr) : *found;
}

// A notification, or a request of the app-server when it carries an ID.
CodexEvent method_event(const Json& message, const std::string& method,
                        const std::string& session_id, const std::string& thread_id) {
  const Json params = member_or_null(message, "params");
  std::optional<std::string> turn_id = string_member(params, "turnId");
  // The turn ID may stand directly in the parameters or inside a "turn" object. The presence test
  // has to come first, because reading a missing key from a constant JSON object is undefined.
  if (!turn_id && params.is_object() && params.contains("turn")) {
    turn_id = string_member(params["turn"], "id");
  }
  // An empty "delta" still counts as present, so "text" is consulted only when "delta" is missing
  // or not a string.
  std::optional<std::string> text = string_member(params, "delta");
  if (!text) text = string_member(params, "text");
  return CodexEvent{
      .session_id = session_id,
      .kind = method,
      .thread_id = string_member(params, "threadId").value_or(thread_id),
      .turn_id = std::move(turn_id),
      .item_id = string_member(params, "itemId"),
      .text = std::move(text),
      .request_id = member_or_null(message, "id"),
      .request_method = method,
      .data = params,
  };
}

// One entry with "skills" is enough: {"data":[{"skills":[]}]} matches, while an empty "data" array
// does not.
bool lists_skills(const Json& result) {
  if (!result.is_object()) return false;
  const auto data = result.find("data");
  return data != result.end() && data->is_array() &&
         std::any_of(data->begin(), data->end(), [](const Json& entry) {
           return entry.is_object() && entry.contains("skills");
         });
}

bool reports_rate_limits(const Json& result) {
  return result.is_object() &&
         (result.contains("rateLimits") || result.contains("primary") || result.contains("secondary"));
}

// The answer to one of our requests; only the kinds the interface follows.
std::optional<CodexEvent> response_event(const Json& message, const std::string& session_id,
                                         const std::string& thread_id) {
  CodexEvent event{.session_id = session_id, .thread_id = thread_id};
  const Json result = member_or_null(message, "result");
  // The result's shape is tested before "error", so a message holding both a known result and an
  // error is reported by its result. A plain acknowledgement such as {"id":12,"result":{}} matches
  // nothing and gives no event.
  if (lists_skills(result)) {
    event.kind = "skills/list";
    event.data = result;
  } else if (reports_rate_limits(result)) {
    event.kind = "account/rateLimits/read";
    event.data = result;
  } else if (message.contains("error")) {
    event.kind = "rpc/error";
    event.text = string_member(message["error"], "message");
    event.data = message["error"];
  } else {
    return std::nullopt;
  }
  return event;
}

}  // namespace

std::optional<CodexEvent> event_for_line(std::string_view line, const std::string& session_id,
                                         const std::string& thread_id) {
  const std::string_view trimmed = support::utf8::trim(line);
  if (trimmed.empty()) return std::nullopt;
  const Json message = Json::parse(trimmed, nullptr, false);
  if (message.is_discarded()) return std::nullopt;
  if (const auto method = string_member(message, "method")) {
    return method_event(message, *method, session_id, thread_id);
  }
  if (!message.is_object()) return std::nullopt;
  return response_event(message, session_id, thread_id);
}

void read_events(CodexOutput& output, app_events::AppHandle& app, const std::string& event_name,
                 const std::string& session_id, const std::string& thread_id) {
  // A deadline set for earlier reads would otherwise stay in force and end the forwarding when it
  // passed.
  output.set_deadline(std::nullopt);
  for (;;) {
    const auto line = output.next_line();
    if (!line || !support::utf8::is_valid(*line)) return;
    if (const auto event = event_for_line(*line, session_id, thread_id)) {
      emit(app, event_name, *event);
    }
  }
}

}  // namespace quorvanta::codex
