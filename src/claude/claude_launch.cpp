#include "claude/claude_launch.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

namespace quorvanta::claude {
namespace {

bool identifier_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

}  // namespace

bool valid_permission_mode(std::string_view mode) {
  static constexpr std::array<std::string_view, 6> kModes = {
      "auto", "plan", "manual", "dontAsk", "acceptEdits", "bypassPermissions"};
  return std::ranges::find(kModes, mode) != kModes.end();
}

bool valid_resume_id(std::string_view id) {
  return !id.empty() && id.size() <= 256 && id.front() != '-' &&
         std::ranges::all_of(id, identifier_byte);
}

bool valid_model_name(std::string_view model) {
  return !model.empty() && model.front() != '-';
}

std::optional<std::string> model_refusal(std::string_view model,
                                         const std::vector<std::string>& offered) {
  if (!valid_model_name(model)) return std::string(kInvalidModel);
  if (std::ranges::find(offered, model) == offered.end()) {
    return fmt::format("Claude Code does not offer the model {}; choose one from its model list",
                       model);
  }
  return std::nullopt;
}

std::vector<std::string> claude_launch_arguments(const std::optional<std::string>& resume_id,
                                                 const std::filesystem::path& config_path,
                                                 const std::string& permission_mode,
                                                 const std::optional<std::string>& model) {
  std::vector<std::string> arguments = {
      "--print",          "--output-format",
      "stream-json",      "--verbose",
      "--input-format",   "stream-json",
      "--permission-mode", permission_mode,
      "--mcp-config",     config_path.string(),
      "--permission-prompt-tool", std::string(kPermissionPromptTool),
      "--allowedTools",   std::string(kPermissionPromptTool),
      "--include-partial-messages",
  };
  if (resume_id) {
    arguments.emplace_back("--resume");
    arguments.push_back(*resume_id);
  }
  if (model) {
    arguments.emplace_back("--model");
    arguments.push_back(*model);
  }
  return arguments;
}

}  // namespace quorvanta::claude
