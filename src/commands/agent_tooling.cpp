// Commands of the agent panel's tooling: Claude Code's models and plugins,
// the local command catalog, prompt attachments and the empty agent origin.

#include <cstdint>
#include <string>
#include <vector>

#include "agent_command_catalog/agent_command_catalog.hpp"
#include "commands/agent_attachments.hpp"
#include "commands/areas.hpp"
#include "commands/claude_models.hpp"
#include "commands/claude_plugins.hpp"
#include "commands/empty_agent_origin.hpp"
#include "commands/frame.hpp"
#include "commands/registry.hpp"
#include "support/argument_text.hpp"
#include "support/working_directory.hpp"
#include "terminal/resolve_command_path.hpp"

namespace quorvanta::commands {
namespace {

// The value as JSON, or the failure's text unchanged.
template <typename T>
Answer unchanged(std::expected<T, std::string> result) {
  if (!result) return std::unexpected(std::move(result.error()));
  return Json(std::move(*result));
}

Answer run_claude_plugin_command(const std::string& executable_path, const std::string& cwd,
                                 const std::string& operation, const std::string& target) {
  auto arguments = claude_plugin_arguments(operation, target);
  if (!arguments) return std::unexpected(std::move(arguments.error()));
  if (auto refusal =
          support::argument_text::line_breaking(executable_path, "Claude Code executable path")) {
    return std::unexpected(std::move(*refusal));
  }
  if (auto refusal =
          support::unusable_working_directory(cwd, "Claude plugin command working directory")) {
    return std::unexpected(std::move(*refusal));
  }
  const auto program = terminal::resolve_command_path(executable_path, "claude");
  if (!program) return std::unexpected(std::string("Claude Code executable is unavailable"));
  return run_blocking(
      [&] { return run_claude_plugin(*program, cwd, std::move(*arguments)); });
}

}  // namespace

void register_agent_tooling_commands(CommandRegistry& registry) {
  registry.add(
      "query_claude_models",
      [](std::string executable_path) -> Answer {
        return Json(query_claude_models(executable_path));
      },
      "executablePath");

  registry.add("run_claude_plugin_command", run_claude_plugin_command, "executablePath", "cwd",
               "operation", "target");

  registry.add(
      "list_local_agent_commands",
      [](std::string provider, std::string cwd) -> Answer {
        return Json(agent_command_catalog::discover(provider, cwd));
      },
      "provider", "cwd");

  registry.add(
      "save_agent_clipboard_image",
      [](AttachmentBytes bytes, std::string mime_type) -> Answer {
        return unchanged(save_agent_clipboard_image(bytes, mime_type));
      },
      "bytes", "mimeType");

  registry.add(
      "save_agent_file_attachment",
      [](std::string file_name, AttachmentBytes bytes, std::string mime_type) -> Answer {
        return unchanged(save_agent_file_attachment(file_name, bytes, mime_type));
      },
      "fileName", "bytes", "mimeType");

  registry.add(
      "save_agent_dropped_attachments",
      [](std::vector<std::string> paths) -> Answer {
        return unchanged(save_agent_dropped_attachments(paths));
      },
      "paths");

  registry.add(
      "read_agent_clipboard_image",
      [](std::string path) -> Answer { return unchanged(read_agent_clipboard_image(path)); },
      "path");

  // The interface reads the clipboard itself; nothing is left to do here.
  registry.add("attach_agent_clipboard_image", []() -> Answer { return Json(nullptr); });

  registry.add("cleanup_agent_clipboard_images", []() -> Answer {
    const auto directory = agent_attachment_directory();
    if (!directory) return std::unexpected(directory.error());
    return unchanged(cleanup_agent_clipboard_images_in(*directory));
  });

  registry.add("prepare_empty_agent_origin",
               []() -> Answer { return unchanged(prepare_empty_agent_origin()); });
}

}  // namespace quorvanta::commands
