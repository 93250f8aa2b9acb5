#pragma once
// The permission-prompt server that Claude Code starts for one session.

#include <span>
#include <string>

namespace quorvanta::claude {

inline constexpr std::string_view kPermissionPromptMarker = "--claude-permission-prompt";

bool run_claude_permission_prompt_server(std::span<const std::string> arguments);

}  // namespace quorvanta::claude
