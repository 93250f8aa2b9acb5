#pragma once
// Standard base64 (RFC 4648, with padding) for keys and signatures.

#include <expected>
#include <string>
#include <string_view>

namespace quorvanta::support::base64 {

std::string encode(std::string_view bytes);

// Strict: only the standard alphabet, length a multiple of four, padding
// only at the end, and no bits left over in the last character. White space
// is not skipped. The error names what is wrong.
std::expected<std::string, std::string> decode(std::string_view text);

}  // namespace quorvanta::support::base64
