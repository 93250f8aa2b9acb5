#pragma once
// What a Claude Code session is started with: the checks on what the
// interface sends, and the command line.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvanta::claude {

inline constexpr std::string_view kInvalidModel = "Claude model name is invalid";
inline constexpr std::string_view kPermissionPromptTool = "mcp__quorvanta_permission__approval_prompt";

// One of "auto", "plan", "manual", "dontAsk", "acceptEdits", "bypassPermissions".
bool valid_permission_mode(std::string_view mode);

// 1 to 256 bytes of ASCII letters, digits, "-" and "_", not starting with "-":
// it reaches Claude Code's command line and names a stored conversation file.
bool valid_resume_id(std::string_view id);

// A model name that may reach Claude Code's `--model`: not empty and not
// starting with "-", so that it can never be read as an option.
bool valid_model_name(std::string_view model);

// The refusal of a chosen model that the installed Claude Code does not list
// (`offered`: the model list the interface offers), or none.
std::optional<std::string> model_refusal(std::string_view model,
                                         const std::vector<std::string>& offered);

// With a model, "--model" and its name come last.
std::vector<std::string> claude_launch_arguments(const std::optional<std::string>& resume_id,
                                                 const std::filesystem::path& config_path,
                                                 const std::string& permission_mode,
                                                 const std::optional<std::string>& model);

}  // namespace quorvanta::claude
