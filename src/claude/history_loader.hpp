#pragma once
// What a resumed Claude Code conversation said before: its stored transcript
// under the user's home turned into the entries of a "session/history" event.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/json.hpp"
#include "terminal/transcript_records.hpp"

namespace quorvanta::claude {

// Transcripts larger than this are not read.
inline constexpr std::uintmax_t kHistoryFileLimit = 8 * 1024 * 1024;
// Only the most recent entries reach the interface.
inline constexpr std::size_t kHistoryEntryLimit = 160;

// The entries of the stored conversation `resume_id` of the working
// directory, oldest first, each an object with its keys in ascending byte
// order; empty when there is nothing to show. Never fails.
std::vector<Json> load_history(std::string_view cwd, std::string_view resume_id);

using terminal::ClaudeBackgroundReview;

// A background review announced in a user record's content, which here must
// be a string: the transcript's own review (a task notification with a
// summary and no tool-use ID) of that text.
std::optional<ClaudeBackgroundReview> claude_background_review(const nlohmann::json& content);

// The trimmed text between the first <tag> and the first </tag> after it;
// none when missing or empty.
std::optional<std::string> claude_notification_value(std::string_view text, std::string_view tag);

}  // namespace quorvanta::claude
