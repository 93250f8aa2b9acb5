#pragma once
// What a Claude Code session is started with: the checks on what the
// interface sends, and the command line.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvanta::claude {

inline constexpr std::string_view kPermissionPromptTool = "mcp__quorvanta_permission__approval_prompt";

// One of "auto", "plan", "manual", "dontAsk", "acceptEdits", "bypassPermissions".
bool valid_permission_mode(std::string_view mode);

// 1 to 256 bytes of ASCII letters, digits, "-" and "_", not starting with "-":
// it reaches Claude Code's command line and names a stored conversation file.
bool valid_resume_id(std::string_view id);

std::vector<std::string> claude_launch_arguments(const std::optional<std::string>& resume_id,
                                                 const std::filesystem::path& config_path,
                                                 const std::string& permission_mode);

}  // namespace quorvanta::claude
