// The sidebar's reflog section: commits that only reflogs still reach.

#include "reflog/reflog.hpp"

#include <string>

#include "commands/areas.hpp"
#include "commands/frame.hpp"
#include "commands/registry.hpp"

namespace quorvanta::commands {

void register_reflog_commands(CommandRegistry& registry) {
  registry.add(
      "list_reflog",
      [](std::string path) -> Answer {
        return run_blocking([&] { return reflog::list_reflog(path); });
      },
      "path");
}

}  // namespace quorvanta::commands
