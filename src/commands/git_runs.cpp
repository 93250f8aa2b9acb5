// Cancelling a running cancellable Git run from the console, and letting a
// repository's paused own work start again when the user reloads it.

#include <cstdint>
#include <string>

#include "commands/areas.hpp"
#include "commands/registry.hpp"
#include "git_command/cancellable_registry.hpp"
#include "git_command/paused_repositories.hpp"

namespace quorvanta::commands {

void register_git_run_commands(CommandRegistry& registry) {
  registry.add(
      "cancel_git_operation",
      [](std::string path, std::uint64_t id) -> Answer {
        return Json(git_command::cancel_cancellable_operation(path, id));
      },
      "path", "id");
  // The user reloads a repository whose own work was paused: it may start
  // again. Answers whether it was paused.
  registry.add(
      "resume_repository_reads",
      [](std::string path) -> Answer { return Json(git_command::resume_repository(path)); }, "path");
}

}  // namespace quorvanta::commands
