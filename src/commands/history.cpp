// Commands of the history view: the reference list with its filter.

#include <string>

#include "commands/areas.hpp"
#include "commands/frame.hpp"
#include "commands/registry.hpp"
#include "references/query_references.hpp"

namespace quorvanta::commands {

void register_history_commands(CommandRegistry& registry) {
  registry.add(
      "query_repository_references",
      [](std::string path, std::string query) -> Answer {
        return run_blocking([&] { return references::query_repository_references(path, query); });
      },
      "path", "query");
}

}  // namespace quorvanta::commands
