/*
 * Reads the child's output line by line and feeds each JSON record to one EventStream, which keeps
 * the turn, wake-up and conversation state between records. A control response that someone waits
 * for goes to that waiter; other records become interface events, after any schedule or turn
 * change they cause. The session map is shared with the commands, so it is locked briefly and each
 * lookup checks that the session still belongs to this reader's child. When the output ends,
 * finish removes that session.
 */
#include "claude/event_stream.hpp"

#include <optional>
#include <utility>

#include "claude/claude_event.hpp"
#include "claude/message_text.hpp"
#include "claude_schedule/claude_schedule.hpp"
#include "support/utf8.hpp"
#include "tool_compatibility/observations.hpp"

namespace quorvanta::claude {
namespace {

// Follows the keys inward and returns a pointer into value, valid only while value lives. A
// missing key or a non-object on the way gives nullptr, but a key holding JSON null is found.
const Json* at(const Json& value, std::initializer_list<std::string_view> path) {
  const Json* current = &value;
  for (const auto key : path) {
    if (!current->is_object()) return nullptr;
    const auto found = current->find(key);
    if (found == current->end()) return nullptr;
    current = &*found;
  }
  return current;
}

std::optional<std::string> string_at(const Json& value, std::initializer_list<std::string_view> path) {
  const Json* found = at(value, path);
  if (found == nullptr || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

bool string_is(const Json& value, std::initializer_list<std::string_view> path, std::string_view text) {
  const auto found = string_at(value, path);
  return found && *found == text;
}

class EventStream {
 public:
  explicit EventStream(const EventStreamContext& context) : context_(context) {}

  void handle(const Json& record) {
    const auto type = string_at(record, {"type"});
    if (!type) return;
    // A claimed answer stops here and makes no event. An unclaimed one goes on, which is how the
    // rate limit answer can reach dispatch.
    if (*type == "control_response" && route_control_response(record)) return;
    if (const auto pending = wakeup_.observe(record)) {
      tool_compatibility::record_agent_capability(
          "claude", context_.executable, "claude_scheduled_wakeup", "supported",
          "Validated ScheduleWakeup input and its successful correlated result.");
      emit_kind("schedule/changed", Json::object({{"pending", *pending}}));
    }
    const bool root = claude_schedule::is_root_event(record);
    // Only the first qualifying record opens a turn: after a streamed message_start, the complete
    // assistant message finds turn_open_ set and announces nothing. The next root result closes
    // the turn.
    if (root && !turn_open_ && starts_turn(*type, record)) {
      // A new turn uses up the pending wake-up, and the interface hears of that before the turn
      // starts.
      if (wakeup_.pending()) {
        wakeup_.clear_pending();
        emit_kind("schedule/changed", Json::object({{"pending", false}}));
      }
      emit_kind("turn/started", Json::object());
      turn_open_ = true;
    }
    if (root && *type == "result") turn_open_ = false;
    dispatch(*type, record);
  }

  // Tears the session down unless it was already stopped or replaced. Its
  // bridge closes once the map's lock is released: joining the listener
  // must hold up no other command.
  void finish() {
    std::optional<ClaudeSession> ended;
    {
      auto sessions = context_.sessions->lock();
      if (sessions.was_poisoned()) return;
      const auto found = sessions->find(context_.session_id);
      // A later session under the same ID has another child and must survive the end of this
      // reader.
      if (found == sessions->end() || found->second.child != context_.child) return;
      // Moved out before the erase, so that the listener outlives the map entry and can be closed
      // after the lock is gone.
      ended = std::move(found->second);
      sessions->erase(found);
      abandon_requests(*ended);
      emit_kind("session/stopped", Json::object());
    }
    close_bridge(*ended);
  }

  [[nodiscard]] bool protocol_confirmed() const { return protocol_confirmed_; }

 private:
  static bool starts_turn(const std::string& type, const Json& record) {
    if (type == "stream_event") {
      return string_is(record, {"event", "type"}, "message_start") &&
             string_is(record, {"event", "message", "role"}, "assistant");
    }
    if (type == "assistant") {
      const Json* content = at(record, {"message", "content"});
      return string_is(record, {"message", "role"}, "assistant") && content != nullptr &&
             content->is_array();
    }
    return false;
  }

  // This reader's session, when the map still holds it.
  template <typename Body>
  void with_own_session(Body body) {
    auto sessions = context_.sessions->lock();
    if (sessions.was_poisoned()) return;
    const auto found = sessions->find(context_.session_id);
    if (found != sessions->end() && found->second.child == context_.child) body(found->second);
  }

  bool route_control_response(const Json& record) {
    const auto request_id = string_at(record, {"response", "request_id"});
    if (!request_id) return false;
    std::shared_ptr<PendingRequests> pending;
    // Copies only the shared pointer under the map's lock. It keeps the table alive if the session
    // ends meanwhile, and the table is then locked on its own.
    with_own_session([&](ClaudeSession& session) { pending = session.pending_requests; });
    if (!pending) return false;
    std::optional<ControlReplySender> waiter;
    {
      auto table = pending->lock();
      if (table.was_poisoned()) return false;
      const auto found = table->find(*request_id);
      if (found == table->end()) return false;
      // The moved-from sender left in the table holds no channel, so erasing it closes nothing.
      // The waiter closes the channel when it leaves scope, after the value is in place, and
      // wait_for looks for a value before it reports Closed.
      waiter.emplace(std::move(found->second));
      table->erase(found);
    }
    waiter->send(record);
    return true;
  }

  void dispatch(const std::string& type, const Json& record) {
    if (type == "system") {
      observe_system_record(record);
      emit_kind("session/started", record);
    } else if (type == "result") {
      // This only sends the request. The answer comes back later through this same stream, as a
      // control_response carrying kRateLimitRequestId.
      request_rate_limits_after_turn();
      emit(ClaudeEvent{.kind = "turn/completed", .text = string_at(record, {"result"}), .data = record});
    } else if (type == "assistant") {
      emit(ClaudeEvent{.kind = "assistant/message", .text = extract_message_text(record), .data = record});
    } else if (type == "stream_event") {
      // Deltas without text keep their own type: a content_block_stop becomes
      // "stream/content_block_stop", and an event without a type "stream/event".
      if (auto delta = string_at(record, {"event", "delta", "text"})) {
        emit(ClaudeEvent{.kind = "message/delta", .text = std::move(delta), .data = record});
      } else {
        const auto event_type = string_at(record, {"event", "type"});
        emit_kind("stream/" + event_type.value_or("event"), record);
      }
    } else if (type == "control_request") {
      const Json* request = at(record, {"request"});
      emit(ClaudeEvent{.kind = "interaction/request",
                       .request_id = string_at(record, {"request_id"}),
                       .request_method = string_at(record, {"request", "subtype"}),
                       .data = request != nullptr ? *request : Json(nullptr)});
    } else if (type == "control_response" &&
               string_is(record, {"response", "request_id"}, kRateLimitRequestId)) {
      const Json* limits = at(record, {"response", "response"});
      emit(ClaudeEvent{.kind = "account/rateLimits",
                       .request_id = std::string(kRateLimitRequestId),
                       .request_method = "get_usage",
                       .data = limits != nullptr ? *limits : Json(nullptr)});
    } else {
      // Unfamiliar types still reach the interface under a prefix, so a "user" record becomes
      // "claude/user".
      emit(ClaudeEvent{.kind = "claude/" + type, .text = extract_message_text(record), .data = record});
    }
  }

  void observe_system_record(const Json& record) {
    const Json* id = at(record, {"session_id"});
    // The second spelling is tried only when the first key is absent. A record without a usable ID
    // leaves the earlier conversation ID in force.
    if (id == nullptr) id = at(record, {"sessionId"});
    if (id != nullptr && id->is_string()) conversation_id_ = id->get<std::string>();
    if (!conversation_id_) return;
    tool_compatibility::record_agent_capability(
        "claude", context_.executable, "claude_session", "supported",
        "Claude Code emitted a stream-json session event with an ID.");
    if (string_is(record, {"subtype"}, "init")) {
      tool_compatibility::record_agent_capability(
          "claude", context_.executable, "claude_handshake", "supported",
          "Claude Code emitted a session initialization event with an ID.");
    }
    with_own_session([&](ClaudeSession& session) { session.agent_session_id = conversation_id_; });
    protocol_confirmed_ = true;
  }

  // Written after the map's lock is released: a Claude Code that stops
  // reading its input must not hold up every other Claude command.
  void request_rate_limits_after_turn() {
    ClaudeInput input;
    with_own_session([&](ClaudeSession& session) { input = session.input; });
    // The result is ignored, so a failed write does not keep the turn's completion from being
    // emitted.
    if (input) (void)request_rate_limits(input);
  }

  void emit_kind(std::string kind, Json data) {
    emit(ClaudeEvent{.kind = std::move(kind), .data = std::move(data)});
  }

  // Stamps every event with both IDs. The conversation ID is empty until a system record brings
  // one; dispatch observes that record first, so its own "session/started" already carries it.
  void emit(ClaudeEvent event) {
    event.session_id = context_.session_id;
    event.conversation_id = conversation_id_;
    claude::emit(context_.app, context_.event_name, event);
  }

  // Held by reference: the context must outlive the stream.
  const EventStreamContext& context_;
  std::optional<std::string> conversation_id_;
  bool turn_open_ = false;
  bool protocol_confirmed_ = false;
  claude_schedule::ScheduledWakeup wakeup_;
};

}  // namespace

bool read_events(support::BufferedReader& output, const EventStreamContext& context) {
  EventStream stream(context);
  while (const auto line = support::read_line(output)) {
    if (!support::utf8::is_valid(*line)) continue;
    // With exceptions turned off, malformed JSON gives a discarded value. Such a line is skipped
    // like one with invalid UTF-8, and reading goes on.
    const Json record = Json::parse(*line, nullptr, false);
    if (record.is_discarded()) continue;
    stream.handle(record);
  }
  stream.finish();
  return stream.protocol_confirmed();
}

}  // namespace quorvanta::claude
