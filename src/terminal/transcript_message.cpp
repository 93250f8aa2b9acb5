/*
 * Writes transcript messages as JSON for the interface, orders a list by time and counts its size.
 * The conversions nest: a message writes its files and a file its hunks, each through the overload
 * for its type. Optional fields without a value are written as null, so their keys are present in
 * each message.
 */
#include "terminal/transcript_message.hpp"

#include <algorithm>
#include <limits>

namespace quorvanta::terminal {
namespace {

template <typename T>
Json optional_json(const std::optional<T>& value) {
  // Both branches are wrapped in Json because the conditional operator needs one common type.
  return value ? Json(*value) : Json(nullptr);
}

std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                           : a + b;
}

}  // namespace

void to_json(Json& json, const AgentTranscriptActivityHunk& hunk) {
  json = Json::object();
  json["index"] = hunk.index;
  json["header"] = hunk.header;
  json["additions"] = hunk.additions;
  json["deletions"] = hunk.deletions;
}

void to_json(Json& json, const AgentTranscriptActivityFile& file) {
  json = Json::object();
  json["path"] = file.path;
  json["additions"] = file.additions;
  json["deletions"] = file.deletions;
  json["hunks"] = file.hunks;
}

void to_json(Json& json, const AgentTranscriptMessage& message) {
  json = Json::object();
  json["id"] = message.id;
  json["role"] = message.role;
  json["text"] = message.text;
  json["activityKind"] = optional_json(message.activity_kind);
  json["activityTitle"] = optional_json(message.activity_title);
  json["activityDetail"] = optional_json(message.activity_detail);
  json["activityOutput"] = optional_json(message.activity_output);
  json["activityStatus"] = optional_json(message.activity_status);
  json["activityFiles"] = message.activity_files;
  json["imagePaths"] = message.image_paths;
  json["agentLabel"] = optional_json(message.agent_label);
  json["agentId"] = optional_json(message.agent_id);
  json["agentActive"] = optional_json(message.agent_active);
  json["occurredAt"] = message.occurred_at;
}

void sort_transcript(std::vector<AgentTranscriptMessage>& messages) {
  // Byte order is time order only while the timestamps share one format and time zone. A message
  // without a time holds an empty string and comes first; equal times keep their order.
  std::ranges::stable_sort(messages, std::less<>{}, &AgentTranscriptMessage::occurred_at);
}

std::uint64_t agent_transcript_message_bytes(const std::vector<AgentTranscriptMessage>& messages) {
  std::uint64_t total = 0;
  for (const auto& message : messages) {
    // An id "a1", the role "user", the text "hi" and a time of 24 bytes count as 2 + 4 + 2 + 24 =
    // 32.
    std::uint64_t size = message.id.size() + message.role.size() + message.text.size() +
                         message.occurred_at.size();
    for (const auto& path : message.image_paths) size += path.size();
    if (message.agent_label) size += message.agent_label->size();
    if (message.agent_id) size += message.agent_id->size();
    total = add_saturating(total, size);
  }
  return total;
}

}  // namespace quorvanta::terminal
