#pragma once
// Turning one record of an agent's session file into at most one transcript
// message, by fixed rules on the record's keys.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "terminal/record_keys.hpp"
#include "terminal/transcript_message.hpp"

namespace quorvanta::terminal {

// The message of a record of the agent ("claude" or "codex") read at `line_index`.
std::optional<AgentTranscriptMessage> transcript_message_from_value(const Record& record,
                                                                    std::string_view agent,
                                                                    std::uint64_t line_index);

// A compaction of the conversation as an activity.
std::optional<AgentTranscriptMessage> compaction_transcript_message(const Record& record,
                                                                    std::string_view agent,
                                                                    std::uint64_t line_index);

// Codex commands, their output, file changes and applied patches as activities.
std::optional<AgentTranscriptMessage> codex_transcript_activity(const Record& record,
                                                                std::uint64_t line_index);

// Whether the record is a finished Claude Code task notification. The first
// one seen for a `claude` program records the capability observation.
bool is_claude_task_notification(const Record& record);

struct ClaudePeerMessage {
  std::string sender;
  std::string body;
};
std::optional<ClaudePeerMessage> claude_peer_message(const Record& record);

struct ClaudeBackgroundReview {
  std::string summary;
  std::optional<std::string> reminder;
};
std::optional<ClaudeBackgroundReview> claude_background_review(const Record& content);

// The trimmed text inside the first <tag>…</tag> of the text; nothing when empty.
std::optional<std::string> claude_notification_value(std::string_view text, std::string_view tag);

// A Codex content or tool output as text; nothing when blank. Untrimmed.
std::optional<std::string> transcript_content_text(const Record& content);

// The paths of path="…" references in the text elements of an array content.
std::vector<std::string> transcript_image_paths(const Record& content);

struct CustomToolCall {
  std::string command;
  std::optional<std::string> workdir;
};
// The command of a Codex "exec" or "write_stdin" tool input.
std::optional<CustomToolCall> transcript_custom_tool_call(std::string_view input,
                                                          std::string_view tool_name);

// The files of a Codex `changes` object with their counted diff lines.
std::vector<AgentTranscriptActivityFile> codex_file_change_files(const Record& changes);

}  // namespace quorvanta::terminal
