// The console's commands: a repository's logged Git runs, and emptying them.

#include "git_operation_log/git_operation_log.hpp"

#include <filesystem>

#include "commands/areas.hpp"
#include "commands/frame.hpp"
#include "commands/registry.hpp"

namespace quorvanta::commands {

// Registers two commands that hand a repository path to the operation log. Clearing goes through
// run_blocking, so its failure or an exception becomes the answer's error text.
void register_git_operation_log_commands(CommandRegistry& registry) {
  registry.add(
      "query_git_operation_log",
      [](std::filesystem::path path) -> Answer {
        // An array from the start, so a path without logged entries answers an empty array.
        Json entries = Json::array();
        for (const auto& entry : git_operation_log::query(path)) entries.push_back(entry);
        return entries;
      },
      "path");

  registry.add(
      "clear_git_operation_log",
      [](std::filesystem::path path) -> Answer {
        return run_blocking([&] { return git_operation_log::clear(path); });
      },
      "path");
}

}  // namespace quorvanta::commands
