// Commands that clone a repository and cancel a running clone.

#include "repository/clone.hpp"

#include <string>

#include "commands/areas.hpp"
#include "commands/frame.hpp"
#include "commands/record_answer.hpp"
#include "commands/registry.hpp"
#include "git_command/cancellable_registry.hpp"

namespace quorvanta::commands {

void register_clone_commands(CommandRegistry& registry) {
  registry.add(
      "clone_repository",
      [](std::string url, std::string parent, std::string directory_name) -> Answer {
        return run_blocking([&] {
          return record_answer(repository::clone_repository(url, parent, directory_name));
        });
      },
      "url", "parent", "directoryName");

  // Finds the clone by the destination that the same parent and folder name give.
  registry.add(
      "cancel_clone_repository",
      [](std::string parent, std::string directory_name) -> Answer {
        auto destination = repository::clone_target(parent, directory_name);
        if (!destination)
          return std::unexpected(enrich_error_message(destination.error().message()));
        return Json(git_command::cancel_cancellable_operations(*destination));
      },
      "parent", "directoryName");
}

}  // namespace quorvanta::commands
