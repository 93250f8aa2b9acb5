#pragma once
// The permission-prompt server that Claude Code starts for one session: an
// MCP server on standard input and output that relays Claude Code's tool
// approvals to the application over the permission bridge.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvanta::claude {

inline constexpr std::string_view kPermissionPromptMarker = "--claude-permission-prompt";

// False when the first argument after the program name is not exactly the
// marker; otherwise serves the role to its end (failures go to standard
// error) and returns true.
bool run_permission_prompt_server(std::span<const std::string> arguments);

// The process entry's name for the same role.
bool run_claude_permission_prompt_server(std::span<const std::string> arguments);

// The bridge's socket: an absolute path.
std::optional<std::filesystem::path> parse_bridge_socket(std::string_view text);

}  // namespace quorvanta::claude
