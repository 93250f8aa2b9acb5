// Undo and redo of the history view.

#include <filesystem>

#include "commands/areas.hpp"
#include "commands/frame.hpp"
#include "commands/registry.hpp"
#include "undo_actions/execution.hpp"

namespace quorvanta::commands {
namespace {

// Runs undo and redo through one shared function, where a flag picks the direction, and offers a
// separate query for the next steps. Errors are reduced to their message text, and successes are
// turned into JSON inside the blocking call.
Answer execute(const std::filesystem::path& path, bool redo) {
  return run_blocking([&]() -> std::expected<Json, std::string> {
    auto result = undo_actions::execute_stack_action(path, redo);
    if (!result) return std::unexpected(result.error().message());
    return undo_actions::to_json(*result);
  });
}

}  // namespace

void register_undo_actions_commands(CommandRegistry& registry) {
  registry.add(
      "query_undo_steps",
      [](std::filesystem::path path) {
        return run_blocking([&]() -> std::expected<Json, std::string> {
          return undo_actions::to_json(undo_actions::next_steps(path));
        });
      },
      "path");
  // Undo passes false and redo passes true; apart from the command name that flag is the sole
  // difference between the two registrations.
  registry.add(
      "execute_undo_action", [](std::filesystem::path path) { return execute(path, false); },
      "path");
  registry.add(
      "execute_redo_action", [](std::filesystem::path path) { return execute(path, true); },
      "path");
}

}  // namespace quorvanta::commands
