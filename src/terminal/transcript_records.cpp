/*
 * Turns one parsed record of a session file into one message for the interface, or into nothing
 * when there is nothing to show. The main function drops finished task notifications, then tries a
 * compaction, then the codex activities, and reads the record as a user or assistant message last.
 * The order matters: notifications and compactions of "claude" also have the type "user" and would
 * otherwise appear as something the user wrote. The helpers look values up by key path and return
 * an empty optional when a record is not of their form. The line index supplies ids for records
 * that carry none.
 */
#include "terminal/transcript_records.hpp"

#include <array>

#include "support/utf8.hpp"
#include "terminal/session_titles.hpp"
#include "terminal/task_notification_capability.hpp"

namespace quorvanta::terminal {
namespace {

namespace utf8 = support::utf8;

constexpr std::string_view kHandbackPrefix = "[Subagent hand-back] ";
constexpr std::string_view kReportMarker = " The report follows:\n";
constexpr std::string_view kTaskNotificationOpen = "<task-notification>";
constexpr std::string_view kTaskNotificationClose = "</task-notification>";

bool blank(std::string_view text) { return utf8::trim(text).empty(); }

std::string occurred_at(const Record& record) {
  const auto* timestamp = find_string(record, {"timestamp"});
  return timestamp ? *timestamp : std::string();
}

std::optional<std::string> optional_string(const Record& record,
                                           std::initializer_list<std::string_view> keys) {
  const auto* text = find_string(record, keys);
  if (text == nullptr) return std::nullopt;
  return *text;
}

// "<prefix><string>" when the value under `key` is a string, otherwise the fallback.
std::string prefixed_or(const Record& record, std::initializer_list<std::string_view> keys,
                        std::string_view prefix, std::string fallback) {
  if (const auto* text = find_string(record, keys)) return std::string(prefix) + *text;
  return fallback;
}

std::string numbered(std::string_view prefix, std::uint64_t line_index) {
  return std::string(prefix) + std::to_string(line_index);
}

AgentTranscriptMessage activity(std::string id, std::string kind, const Record& record) {
  AgentTranscriptMessage message;
  message.id = std::move(id);
  message.role = "activity";
  message.activity_kind = std::move(kind);
  message.occurred_at = occurred_at(record);
  return message;
}

// The first `count` characters of the text.
using support::utf8::first_characters;

std::optional<AgentTranscriptMessage> codex_file_change(const Record& record,
                                                        std::uint64_t line_index) {
  if (!string_equals(record, {"type"}, "event_msg") ||
      find_key(record, {"payload", "item"}) == nullptr ||
      !string_equals(record, {"payload", "type"}, "item_completed")) {
    return std::nullopt;
  }
  const auto* item_type = find_string(record, {"payload", "item", "type"});
  if (item_type == nullptr || (*item_type != "FileChange" && *item_type != "fileChange")) {
    return std::nullopt;
  }
  // The item's own id is taken without a prefix. If there is none, a record at line index 12 gets
  // "file-change-12".
  auto message = activity(prefixed_or(record, {"payload", "item", "id"}, "",
                                      numbered("file-change-", line_index)),
                          "fileChange", record);
  message.activity_title = "File changes";
  message.activity_status = optional_string(record, {"payload", "item", "status"}).value_or("completed");
  const Record* changes = find_key(record, {"payload", "item", "changes"});
  // Missing or malformed changes still give a message, only without files.
  if (changes != nullptr && changes->is_object()) {
    message.activity_files = codex_file_change_files(*changes);
  }
  return message;
}

std::optional<AgentTranscriptMessage> codex_command_output(const Record& record) {
  if (!string_equals(record, {"type"}, "response_item") ||
      !string_equals(record, {"payload", "type"}, "custom_tool_call_output")) {
    return std::nullopt;
  }
  const Record* output_value = find_key(record, {"payload", "output"});
  std::optional<std::string> output;
  if (output_value != nullptr) {
    output = transcript_content_text(*output_value);
    // transcript_content_text turns blank text away, but a command that printed nothing has still
    // finished. A blank string is therefore kept as the output.
    if (!output && output_value->is_string()) output = output_value->get<std::string>();
  }
  if (!output) return std::nullopt;
  const auto* call_id = find_string(record, {"payload", "call_id"});
  if (call_id == nullptr) call_id = find_string(record, {"payload", "callId"});
  // Without a call id the output cannot be tied to its command, so no message is made.
  if (call_id == nullptr) return std::nullopt;
  // codex_command_call builds the same "tool-" id from the same call_id, so the call and its
  // output can be matched. The title stays empty because the command itself is taken from the call
  // record.
  auto message = activity("tool-" + *call_id, "command", record);
  message.activity_title = "";
  message.activity_output = std::move(output);
  message.activity_status = "completed";
  return message;
}

std::optional<AgentTranscriptMessage> codex_command_call(const Record& record,
                                                         std::uint64_t line_index) {
  if (!string_equals(record, {"type"}, "response_item") ||
      !string_equals(record, {"payload", "type"}, "custom_tool_call")) {
    return std::nullopt;
  }
  // The fallback name is not one that transcript_custom_tool_call accepts, so a call without a
  // name gives no message.
  const auto name = optional_string(record, {"payload", "name"}).value_or("Tool call");
  const auto input = optional_string(record, {"payload", "input"}).value_or("");
  auto call = transcript_custom_tool_call(input, name);
  if (!call) return std::nullopt;
  auto message = activity(prefixed_or(record, {"payload", "call_id"}, "tool-",
                                      numbered("activity-", line_index)),
                          "command", record);
  message.activity_title = std::move(call->command);
  message.activity_detail = std::move(call->workdir);
  // The status stays unset when the record has none, because a call by itself does not show that
  // the command has finished.
  message.activity_status = optional_string(record, {"payload", "status"});
  return message;
}

std::optional<AgentTranscriptMessage> codex_patch_applied(const Record& record,
                                                          std::uint64_t line_index) {
  if (!string_equals(record, {"type"}, "event_msg") ||
      !string_equals(record, {"payload", "type"}, "patch_apply_end")) {
    return std::nullopt;
  }
  auto message = activity(prefixed_or(record, {"payload", "call_id"}, "patch-",
                                      numbered("patch-", line_index)),
                          "fileChange", record);
  message.activity_title = "File changes";
  const auto* stdout_text = find_string(record, {"payload", "stdout"});
  if (stdout_text != nullptr && !blank(*stdout_text)) message.activity_output = *stdout_text;
  // Only a success value that is_false accepts counts as a failure; otherwise the patch is shown
  // as completed.
  message.activity_status = is_false(record, {"payload", "success"}) ? "failed" : "completed";
  return message;
}

// The identifier of a user or assistant message: message.id, id or uuid of the source.
std::string message_id(const Record& source, std::uint64_t line_index) {
  for (const auto keys : {std::initializer_list<std::string_view>{"message", "id"},
                          std::initializer_list<std::string_view>{"id"},
                          std::initializer_list<std::string_view>{"uuid"}}) {
    const Record* value = find_key(source, keys);
    if (value == nullptr) continue;
    if (value->is_string()) return value->get<std::string>();
    // The first key that is present decides, even when its value is no string. A numeric
    // message.id at line index 7 gives "transcript-7"; id and uuid are not tried.
    break;
  }
  return numbered("transcript-", line_index);
}

// The body of a hand-back without its prefix, unindented, when it has the report form.
std::string unindented_handback(const std::string& body) {
  if (body.size() <= 20 || !body.starts_with(kHandbackPrefix)) return body;
  const auto marker = body.find(kReportMarker);
  if (marker == std::string::npos) return body;
  const std::string_view report = std::string_view(body).substr(marker + kReportMarker.size());
  std::string result;
  for (std::size_t start = 0;;) {
    auto end = report.find('\n', start);
    const auto line = report.substr(start, end == std::string_view::npos ? end : end - start);
    // A line must be empty or indented by two spaces. At the first other line the whole body is
    // returned as it came, prefix included, so a report is never half unindented.
    if (!line.empty() && !line.starts_with("  ")) return body;
    // Newlines go between lines, and start is 0 only for the first. The report "  a\n\n  b"
    // becomes "a\n\nb", and a final newline is kept because the empty rest after it counts as a
    // line.
    if (start != 0) result.push_back('\n');
    if (!line.empty()) result.append(line.substr(2));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return result;
}

}  // namespace

std::optional<AgentTranscriptMessage> transcript_message_from_value(const Record& record,
                                                                    std::string_view agent,
                                                                    std::uint64_t line_index) {
  if (agent == "claude" && is_claude_task_notification(record)) return std::nullopt;
  if (auto compaction = compaction_transcript_message(record, agent, line_index)) return compaction;
  if (agent == "codex") {
    if (auto activity_message = codex_transcript_activity(record, line_index)) {
      return activity_message;
    }
  }

  // For "codex" the id, role and content come from the payload; for "claude" the record itself
  // holds the id and its type is the role. Any other agent leaves the pointers null and gets no
  // message.
  const Record* source = nullptr;
  const Record* role_value = nullptr;
  const Record* content = nullptr;
  if (agent == "codex") {
    if (!string_equals(record, {"type"}, "response_item")) return std::nullopt;
    source = find_key(record, {"payload"});
    role_value = find_key(record, {"payload", "role"});
    content = find_key(record, {"payload", "content"});
  } else if (agent == "claude") {
    source = &record;
    role_value = find_key(record, {"type"});
    if (find_key(record, {"message"}) == nullptr) return std::nullopt;
    content = find_key(record, {"message", "content"});
  }
  if (source == nullptr || role_value == nullptr || !role_value->is_string() || content == nullptr) {
    return std::nullopt;
  }
  const auto& role = role_value->get_ref<const std::string&>();
  if (role != "user" && role != "assistant") return std::nullopt;

  AgentTranscriptMessage message;
  message.role = role;
  bool peer = false;
  if (agent == "claude") {
    // Peer records are left out here, so a peer's text that quotes a notification is not taken for
    // a background review.
    if (role == "user" && !string_equals(record, {"origin", "kind"}, "peer")) {
      if (auto review = claude_background_review(*content)) {
        auto reviewed = activity(prefixed_or(record, {"uuid"}, "background-review-",
                                             numbered("background-review-", line_index)),
                                 "backgroundReview", record);
        reviewed.activity_title = std::move(review->summary);
        reviewed.activity_output = std::move(review->reminder);
        reviewed.activity_status = "completed";
        return reviewed;
      }
    }
    // A peer record has the type "user" although another agent wrote it, so it is shown as an
    // assistant message labelled with its sender. Without a usable sender or body the record is
    // read as plain text instead.
    if (auto peer_message = claude_peer_message(record)) {
      peer = true;
      message.role = "assistant";
      message.text = std::move(peer_message->body);
      // The label must be built before the next line moves the sender away. A sender "task-12345"
      // is shortened to "task-123".
      message.agent_label = "Claude \u00B7 " + first_characters(peer_message->sender, 8);
      message.agent_id = std::move(peer_message->sender);
    } else {
      auto text = claude_message_text(*content);
      if (!text) return std::nullopt;
      message.text = std::move(*text);
    }
  } else {
    auto text = transcript_content_text(*content);
    if (!text) return std::nullopt;
    message.text = std::move(*text);
  }
  message.image_paths = transcript_image_paths(*content);
  // A user text that yields no session title is dropped. `role` is still the record's own role,
  // not the one set for a peer, so the flag is needed to keep peer messages.
  if (role == "user" && !peer && !session_title_from_text(message.text)) return std::nullopt;
  message.id = message_id(*source, line_index);
  message.occurred_at = occurred_at(record);
  return message;
}

std::optional<AgentTranscriptMessage> compaction_transcript_message(const Record& record,
                                                                    std::string_view agent,
                                                                    std::uint64_t line_index) {
  std::optional<std::string> output;
  if (agent == "codex") {
    const auto* summary = find_string(record, {"payload", "message"});
    if (!string_equals(record, {"type"}, "compacted") || summary == nullptr) return std::nullopt;
    // A blank summary leaves the output unset, but the compaction itself is still shown.
    if (!blank(*summary)) output = *summary;
  } else if (agent == "claude") {
    if (!string_equals(record, {"type"}, "user") || !is_true(record, {"isCompactSummary"})) {
      return std::nullopt;
    }
    if (const Record* content = find_key(record, {"message", "content"})) {
      output = claude_message_text(*content);
    }
  } else {
    return std::nullopt;
  }
  auto message = activity(prefixed_or(record, {"uuid"}, "compaction-",
                                      numbered("compaction-", line_index)),
                          "compaction", record);
  message.activity_title = agent == "claude" ? "Claude compacted session." : "Codex compacted session.";
  message.activity_output = std::move(output);
  message.activity_status = "completed";
  return message;
}

// The four forms ask for different pairs of record type and payload type, so at most one can match
// and their order does not affect the result. An empty answer lets the caller go on to the plain
// message form.
std::optional<AgentTranscriptMessage> codex_transcript_activity(const Record& record,
                                                                std::uint64_t line_index) {
  if (auto message = codex_file_change(record, line_index)) return message;
  if (auto message = codex_command_output(record)) return message;
  if (auto message = codex_command_call(record, line_index)) return message;
  return codex_patch_applied(record, line_index);
}

bool is_claude_task_notification(const Record& record) {
  if (!string_equals(record, {"type"}, "user") ||
      !string_equals(record, {"origin", "kind"}, "task-notification")) {
    return false;
  }
  const Record* content = find_key(record, {"message", "content"});
  if (content == nullptr) return false;
  const auto text = claude_message_text(*content);
  if (!text) return false;
  // The notification must be the whole text: white space around the tags is allowed, other words
  // are not. A user message that merely quotes a notification stays visible.
  if (!utf8::trim(*text).starts_with(kTaskNotificationOpen) ||
      !utf8::trim_end(*text).ends_with(kTaskNotificationClose)) {
    return false;
  }
  // A status other than these three, such as "running", keeps the record from being dropped here.
  // So does a missing tool-use id, which is the very case claude_background_review looks for.
  const auto status = claude_notification_value(*text, "status");
  if (!claude_notification_value(*text, "task-id") ||
      !claude_notification_value(*text, "tool-use-id") || !status ||
      (*status != "completed" && *status != "failed" && *status != "stopped")) {
    return false;
  }
  // This test has a side effect: each record that passes is reported here, also when the same file
  // is read again.
  record_task_notification_capability();
  return true;
}

std::optional<ClaudePeerMessage> claude_peer_message(const Record& record) {
  if (!string_equals(record, {"type"}, "user") || find_key(record, {"origin"}) == nullptr ||
      !string_equals(record, {"origin", "kind"}, "peer")) {
    return std::nullopt;
  }
  const auto* sender = find_string(record, {"origin", "senderTaskId"});
  // A blank task id counts as missing, so `from` gets its turn; if that is blank too, the check
  // below rejects the record.
  if (sender == nullptr || blank(*sender)) sender = find_string(record, {"origin", "from"});
  const auto* body = find_string(record, {"origin", "body"});
  if (sender == nullptr || body == nullptr || blank(*sender) || blank(*body)) return std::nullopt;
  ClaudePeerMessage peer{*sender, *body};
  // Only hand-backs are unindented; the indentation of other peer messages may be part of their
  // content.
  if (is_true(record, {"origin", "handback"})) peer.body = unindented_handback(peer.body);
  return peer;
}

std::optional<ClaudeBackgroundReview> claude_background_review(const Record& content) {
  const auto text = claude_message_text(content);
  // Here the opening tag may stand anywhere in the text, unlike in is_claude_task_notification.
  if (!text || text->find(kTaskNotificationOpen) == std::string::npos) return std::nullopt;
  if (claude_notification_value(*text, "tool-use-id")) return std::nullopt;
  // The summary is required because it becomes the title of the activity. The reminder may be
  // missing and then leaves the output unset.
  auto summary = claude_notification_value(*text, "summary");
  if (!summary) return std::nullopt;
  return ClaudeBackgroundReview{std::move(*summary),
                                claude_notification_value(*text, "system-reminder")};
}

// Takes the first opening tag and the first closing tag after it; an opening tag with attributes
// does not match. "<status> failed </status>" gives "failed", while a blank value gives nothing,
// so callers need no check of their own for empty values.
std::optional<std::string> claude_notification_value(std::string_view text, std::string_view tag) {
  const std::string open = "<" + std::string(tag) + ">";
  const std::string close = "</" + std::string(tag) + ">";
  const auto start = text.find(open);
  if (start == std::string_view::npos) return std::nullopt;
  const auto inner = start + open.size();
  const auto end = text.find(close, inner);
  if (end == std::string_view::npos) return std::nullopt;
  const auto value = utf8::trim(text.substr(inner, end - inner));
  if (value.empty()) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> transcript_content_text(const Record& content) {
  std::string text;
  if (content.is_string()) {
    text = content.get<std::string>();
  } else if (content.is_array()) {
    // A flag is needed because text.empty() would miss an empty first part: the parts "" and "b"
    // must give "\nb".
    bool first = true;
    for (const auto& element : content) {
      const Record* part = find_key(element, {"text"});
      // `content` is tried only when `text` is absent. An element whose `text` is no string is
      // skipped, even if it has a `content`.
      if (part == nullptr) part = find_key(element, {"content"});
      if (part == nullptr || !part->is_string()) continue;
      if (!first) text.push_back('\n');
      text += part->get_ref<const std::string&>();
      first = false;
    }
  }
  // Content that is neither string nor array, or that has no text parts, leaves the text empty and
  // is turned away here as well.
  if (blank(text)) return std::nullopt;
  return text;
}

std::vector<std::string> transcript_image_paths(const Record& content) {
  std::vector<std::string> paths;
  if (!content.is_array()) return paths;
  constexpr std::string_view kOpening = "path=\"";
  for (const auto& element : content) {
    const auto* text = find_string(element, {"text"});
    if (text == nullptr) continue;
    // One element may name several images, so the search resumes after each closing quote. The
    // text 'path="a.png" path=" "' gives just "a.png", because blank paths are skipped. A missing
    // closing quote ends the search in this element only.
    for (std::size_t at = text->find(kOpening); at != std::string::npos;) {
      const auto start = at + kOpening.size();
      const auto end = text->find('"', start);
      if (end == std::string::npos) break;
      const auto path = utf8::trim(std::string_view(*text).substr(start, end - start));
      if (!path.empty()) paths.emplace_back(path);
      at = text->find(kOpening, end + 1);
    }
  }
  return paths;
}

// The input is script text around a call, so the call's argument object is cut out by matching
// braces and then parsed. For the tool "exec", tools.exec_command({"cmd":"ls","workdir":"/tmp"})
// gives the command "ls" and the directory "/tmp". Only the first call in the input is looked at,
// and an object without a "cmd" string gives nothing.
std::optional<CustomToolCall> transcript_custom_tool_call(std::string_view input,
                                                          std::string_view tool_name) {
  std::string_view marker;
  if (tool_name == "exec") {
    marker = "tools.exec_command(";
  } else if (tool_name == "write_stdin") {
    marker = "tools.write_stdin(";
  } else {
    return std::nullopt;
  }
  const auto at = input.find(marker);
  if (at == std::string_view::npos) return std::nullopt;
  const auto open = input.find('{', at + marker.size());
  if (open == std::string_view::npos) return std::nullopt;

  // The scan starts on the opening brace, so depth is at least 1 until the matching brace ends the
  // loop, and the unsigned counter cannot wrap.
  std::size_t depth = 0;
  bool quoted = false;
  bool escaped = false;
  std::optional<std::size_t> close;
  for (std::size_t i = open; i < input.size() && !close; ++i) {
    const char c = input[i];
    // Braces inside a string do not count. In {"cmd":"echo }"} the first closing brace is passed
    // over as quoted text, and the second takes depth from 1 to 0.
    if (quoted) {
      // A backslash covers just the next character: an escaped quote leaves the string open, while
      // a quote after an escaped backslash closes it.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}' && --depth == 0) {
      close = i;
    }
  }
  if (!close) return std::nullopt;
  // The length adds 1 so that the closing brace is part of the parsed text.
  const auto object = parse_record(input.substr(open, *close - open + 1));
  if (!object) return std::nullopt;
  const auto* command = find_string(*object, {"cmd"});
  if (command == nullptr) return std::nullopt;
  return CustomToolCall{*command, optional_string(*object, {"workdir"})};
}

std::vector<AgentTranscriptActivityFile> codex_file_change_files(const Record& changes) {
  std::vector<AgentTranscriptActivityFile> files;
  if (!changes.is_object()) return files;
  // The object keeps its keys in ascending byte order.
  for (const auto& [path, entry] : changes.items()) {
    AgentTranscriptActivityFile file{path, 0, 0, {}};
    const Record* diff = find_key(entry, {"unified_diff"});
    if (diff == nullptr) diff = find_key(entry, {"diff"});
    // A file without a diff text is still listed, with zero counts and no hunks.
    if (diff != nullptr && diff->is_string()) {
      const std::string_view text = diff->get_ref<const std::string&>();
      // The bound includes text.size() so that an empty last line is visited too. After the last
      // line start becomes text.size() + 1, which ends the loop.
      for (std::size_t start = 0; start <= text.size();) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        auto line = text.substr(start, end - start);
        start = end + 1;
        // The carriage return goes only where a newline follows it, as part of the line ending;
        // one at the very end of the text stays.
        if (line.ends_with('\r') && end < text.size()) line.remove_suffix(1);
        if (line.starts_with("@@")) {
          // The index is the list's size before the insertion, so hunks are numbered from 0 within
          // each file.
          file.hunks.push_back({file.hunks.size(), std::string(line), 0, 0});
        } else if (line.starts_with('+') && !(line.size() >= 3 && line.starts_with("+++"))) {
          // Lines starting with "+++" or "---" have the form of a diff's file headers and are not
          // counted. The lines "@@ -1 +1,2 @@", "-a", "+b" and "+c" give one hunk with 2 additions
          // and 1 deletion, and the file gets the same totals.
          ++file.additions;
          // Changes before the first "@@" line count for the file alone, since there is no hunk
          // yet to take them.
          if (!file.hunks.empty()) ++file.hunks.back().additions;
        } else if (line.starts_with('-') && !(line.size() >= 3 && line.starts_with("---"))) {
          ++file.deletions;
          if (!file.hunks.empty()) ++file.hunks.back().deletions;
        }
      }
    }
    files.push_back(std::move(file));
  }
  return files;
}

}  // namespace quorvanta::terminal
