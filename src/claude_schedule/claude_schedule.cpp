#include "claude_schedule/claude_schedule.hpp"

#include <charconv>
#include <cstdint>
#include <string_view>

namespace quorvanta::claude_schedule {
namespace {

const Json* member(const Json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  const auto found = value.find(key);
  return found == value.end() ? nullptr : &*found;
}

bool is_string(const Json* value, std::string_view text) {
  return value != nullptr && value->is_string() && value->get_ref<const std::string&>() == text;
}

// The text of a tool result: its string content, or the text blocks of its
// array content joined with line feeds.
std::optional<std::string> result_text(const Json& element) {
  const Json* content = member(element, "content");
  if (content == nullptr) return std::nullopt;
  if (content->is_string()) return content->get<std::string>();
  if (!content->is_array()) return std::nullopt;
  std::string text;
  bool first = true;
  for (const auto& block : *content) {
    const Json* block_text = member(block, "text");
    if (!is_string(member(block, "type"), "text") || block_text == nullptr || !block_text->is_string()) {
      continue;
    }
    if (!first) text.push_back('\n');
    first = false;
    text += block_text->get_ref<const std::string&>();
  }
  return text;
}

// The seconds between "(in " and "s)" of a scheduling confirmation.
bool announces_wakeup(std::string_view text) {
  if (!text.starts_with("Next wakeup scheduled for ")) return false;
  const auto open = text.find("(in ");
  if (open == std::string_view::npos) return false;
  std::string_view rest = text.substr(open + 4);
  rest = rest.substr(0, rest.find("s)"));
  std::uint64_t seconds = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), seconds);
  return error == std::errc() && end == rest.data() + rest.size() && !rest.empty() && seconds != 0;
}

bool announces_loop_stop(std::string_view text) {
  return text.starts_with("Loop stopped") &&
         text.find("no further dynamic-loop wakeups scheduled") != std::string_view::npos;
}

}  // namespace

bool is_root_event(const Json& record) {
  for (const char* key : {"parent_tool_use_id", "parentToolUseId", "agent_id", "agentId"}) {
    const Json* value = member(record, key);
    if (value == nullptr || value->is_null()) continue;
    if (value->is_string() && value->get_ref<const std::string&>().empty()) continue;
    return false;
  }
  const Json* sidechain = member(record, "isSidechain");
  return !(sidechain != nullptr && sidechain->is_boolean() && sidechain->get<bool>());
}

std::optional<bool> ScheduledWakeup::observe(const Json& record) {
  if (!is_root_event(record)) return std::nullopt;
  const Json* type = member(record, "type");
  const Json* message = member(record, "message");
  const Json* content = message != nullptr ? member(*message, "content") : nullptr;
  if (type == nullptr || !type->is_string() || content == nullptr || !content->is_array()) {
    return std::nullopt;
  }
  if (*type == "assistant") {
    track_calls(*content);
    return std::nullopt;
  }
  if (*type == "user") return settle_results(*content);
  return std::nullopt;
}

void ScheduledWakeup::track_calls(const Json& content) {
  for (const auto& element : content) {
    const Json* id = member(element, "id");
    const Json* input = member(element, "input");
    if (!is_string(member(element, "type"), "tool_use") ||
        !is_string(member(element, "name"), "ScheduleWakeup") || id == nullptr ||
        !id->is_string() || id->get_ref<const std::string&>().empty() || input == nullptr ||
        !input->is_object()) {
      continue;
    }
    const Json* stop_member = member(*input, "stop");
    const bool stop = stop_member != nullptr && stop_member->is_boolean() && stop_member->get<bool>();
    const Json* delay = member(*input, "delaySeconds");
    const bool delayed = delay != nullptr &&
                         ((delay->is_number_unsigned() && delay->get<std::uint64_t>() > 0) ||
                          (delay->is_number_integer() && delay->get<std::int64_t>() > 0));
    if (!delayed && !stop) continue;
    if (calls_.size() >= kMaxTracked) continue;
    calls_.insert_or_assign(id->get<std::string>(), stop);
  }
}

std::optional<bool> ScheduledWakeup::settle_results(const Json& content) {
  std::optional<bool> answer;
  for (const auto& element : content) {
    const Json* id = member(element, "tool_use_id");
    if (!is_string(member(element, "type"), "tool_result") || id == nullptr || !id->is_string()) {
      continue;
    }
    const auto call = calls_.find(id->get<std::string>());
    if (call == calls_.end()) continue;
    const bool stop = call->second;
    calls_.erase(call);
    const Json* is_error = member(element, "is_error");
    if (is_error != nullptr && is_error->is_boolean() && is_error->get<bool>()) continue;
    const auto text = result_text(element);
    if (!text) continue;
    if (stop && announces_loop_stop(*text)) {
      pending_ = false;
      answer = false;
    } else if (!stop && announces_wakeup(*text)) {
      pending_ = true;
      answer = true;
    }
  }
  return answer;
}

}  // namespace quorvanta::claude_schedule
