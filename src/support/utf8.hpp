#pragma once
// UTF-8 text helpers: lossy decoding, boundary-safe cuts, Unicode white space
// and full lower-casing.

#include <filesystem>
#include <string>
#include <string_view>

namespace quorvanta::support::utf8 {

// Bytes as valid UTF-8, each invalid sequence replaced by U+FFFD: a sequence
// is a lead byte with the longest run of bytes that could still continue it,
// or a single byte that fits nothing (so "\xE0\x80\x80" is three U+FFFD and
// "\xF0\x9F\x98" one). Every text made from outside bytes goes through this.
std::string decode_lossy(std::string_view bytes);

// True when the bytes are valid UTF-8.
bool is_valid(std::string_view bytes);

// The longest prefix of at most `max_bytes` bytes that ends on a character boundary.
std::string_view truncate_at_boundary(std::string_view text, std::size_t max_bytes);

// Unicode White_Space property.
bool is_whitespace(char32_t code_point);

// Whether any character of the text has the White_Space property.
bool contains_whitespace(std::string_view text);

// Text without leading and trailing Unicode white space.
std::string_view trim(std::string_view text);
std::string_view trim_end(std::string_view text);

// Full Unicode lower-casing (one character may become several).
std::string to_lower(std::string_view text);

// A path's bytes as text, invalid UTF-8 replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path);

// Decodes one code point at `offset`; returns the code point and its length, or
// U+FFFD with the length of the invalid sequence (as `decode_lossy` counts it).
struct DecodedCharacter {
  char32_t code_point;
  std::size_t length;
  bool valid;
};
DecodedCharacter decode_at(std::string_view text, std::size_t offset);

// The first `count` characters of the text, as `decode_at` reads them.
std::string first_characters(std::string_view text, std::size_t count);

}  // namespace quorvanta::support::utf8
