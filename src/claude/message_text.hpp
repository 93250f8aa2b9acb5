#pragma once
// The text of a Claude Code message: its content blocks' texts joined.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "support/json.hpp"

namespace quorvanta::claude {

// Every element's string `text`, in order, with no separator; elements
// without one (or with a `text` that is no string) add nothing.
std::string join_message_text(const Json& content);

// The joined text of a record's `message.content`, else of its own
// `content`, when that member is an array; none when it is no array or the
// joined text is empty. Records of the live stream keep their key order;
// stored transcripts are read unordered.
std::optional<std::string> extract_message_text(const Json& record);
std::optional<std::string> extract_message_text(const nlohmann::json& record);

}  // namespace quorvanta::claude
