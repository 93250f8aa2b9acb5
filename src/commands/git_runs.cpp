// Cancelling a running cancellable Git run from the console.

#include <cstdint>
#include <string>

#include "commands/areas.hpp"
#include "commands/registry.hpp"
#include "git_command/cancellable_registry.hpp"

namespace quorvanta::commands {

void register_git_run_commands(CommandRegistry& registry) {
  registry.add(
      "cancel_git_operation",
      [](std::string path, std::uint64_t id) -> Answer {
        return Json(git_command::cancel_cancellable_operation(path, id));
      },
      "path", "id");
}

}  // namespace quorvanta::commands
