#pragma once
// One message of an agent transcript as the interface shows it: what the user
// wrote, what the agent answered, or an activity (a command, a file change, a
// compaction, a background review).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/json.hpp"

namespace quorvanta::terminal {

struct AgentTranscriptActivityHunk {
  std::uint64_t index = 0;
  std::string header;
  std::uint64_t additions = 0;
  std::uint64_t deletions = 0;

  bool operator==(const AgentTranscriptActivityHunk&) const = default;
};
void to_json(Json& json, const AgentTranscriptActivityHunk& hunk);

struct AgentTranscriptActivityFile {
  std::string path;
  std::uint64_t additions = 0;
  std::uint64_t deletions = 0;
  std::vector<AgentTranscriptActivityHunk> hunks;

  bool operator==(const AgentTranscriptActivityFile&) const = default;
};
void to_json(Json& json, const AgentTranscriptActivityFile& file);

struct AgentTranscriptMessage {
  std::string id;
  std::string role;  // "user", "assistant" or "activity"
  std::string text;
  std::optional<std::string> activity_kind;
  std::optional<std::string> activity_title;
  std::optional<std::string> activity_detail;
  std::optional<std::string> activity_output;
  std::optional<std::string> activity_status;
  std::vector<AgentTranscriptActivityFile> activity_files;
  std::vector<std::string> image_paths;
  std::optional<std::string> agent_label;
  std::optional<std::string> agent_id;
  std::optional<bool> agent_active;
  std::string occurred_at;

  bool operator==(const AgentTranscriptMessage&) const = default;
};
void to_json(Json& json, const AgentTranscriptMessage& message);

// Stable sort by `occurredAt` compared as bytes.
void sort_transcript(std::vector<AgentTranscriptMessage>& messages);

// The counted size of a list: the byte lengths of id, role, text, image paths,
// agent label and id, and occurredAt.
std::uint64_t agent_transcript_message_bytes(const std::vector<AgentTranscriptMessage>& messages);

}  // namespace quorvanta::terminal
