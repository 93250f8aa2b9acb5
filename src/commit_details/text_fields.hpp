#pragma once
// How segments of Git output become text and numbers: lossy UTF-8 with leading
// line feeds dropped, white-space splitting, and the strict number forms the
// readers of this module accept.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "repository/repository_error.hpp"

namespace quorvanta::commit_details {

using repository::RepositoryError;

// The bytes as UTF-8 (invalid sequences replaced by U+FFFD) without their
// leading line feeds; nothing else is trimmed.
std::string text_field(std::string_view bytes);

// A path as Git holds it: the bytes without their leading line feeds, not
// decoded, so that a name that is not UTF-8 reaches Git again unchanged.
std::string path_field(std::string_view bytes);

// The text field, or none when it is empty.
std::optional<std::string> non_empty_field(std::string_view bytes);

// A signed 64-bit decimal with an optional leading sign and nothing else;
// "invalid commit timestamp" otherwise.
std::expected<std::int64_t, RepositoryError> parse_timestamp(std::string_view bytes);

// The lines of a text, each without its line feed and one carriage return
// before it; a text that ends with a line feed has no empty last line.
std::vector<std::string_view> split_lines(std::string_view text);

// The segments of the text between runs of Unicode white space.
std::vector<std::string_view> split_whitespace(std::string_view text);

// A non-empty unsigned decimal that fits 64 bits, with at most one leading "+".
std::optional<std::uint64_t> parse_unsigned(std::string_view text);

// A signed decimal that fits 64 bits, with at most one leading "+" or "-".
std::optional<std::int64_t> parse_signed(std::string_view text);

}  // namespace quorvanta::commit_details
