#pragma once
// Short one-line titles from the text of a user's message, and the test that
// tells the user's own words from what an agent or its tools injected.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/record_keys.hpp"

namespace quorvanta::terminal {

inline constexpr std::size_t kMaxTitleCharacters = 96;

// The title of a message text: control characters removed, a leading
// "[message from user]" or "[user]" tag dropped, white space collapsed, at
// most 96 characters then "…". Nothing for injected or empty text.
std::optional<std::string> session_title_from_text(std::string_view text);

// The title of a user record's content as the agent ("claude" or "codex") stores it.
std::optional<std::string> session_title_from_value(const Record& content, std::string_view agent);

// A Claude Code message content as text: a string whole, or the "text"
// elements of an array joined by line feeds. Nothing when blank; untrimmed.
std::optional<std::string> claude_message_text(const Record& content);

// Whether the text starts like a quoted transcript line: "[12] user: …".
bool is_embedded_transcript_message(std::string_view text);

}  // namespace quorvanta::terminal
