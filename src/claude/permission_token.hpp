#pragma once
// Random credentials for the permission bridge: the token a session's prompt
// server presents, and the prompt server's own connection identifier.

#include <array>
#include <cstddef>
#include <expected>
#include <span>
#include <string>

namespace quorvanta::claude {

inline constexpr std::size_t kPermissionTokenBytes = 32;

// Lower-case hexadecimal, two characters per byte, high nibble first.
std::string permission_token_text(std::span<const unsigned char> bytes);

// 32 bytes from the operating system's secure source as 64 hexadecimal
// characters; the error is "failed to secure Claude permission bridge: ...".
std::expected<std::string, std::string> random_permission_token();

}  // namespace quorvanta::claude
