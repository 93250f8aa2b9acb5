// The review pane's recovery of an interrupted Git operation.

#include <string>

#include "commands/areas.hpp"
#include "commands/frame.hpp"
#include "commands/registry.hpp"
#include "operation_recovery/plan.hpp"

namespace quorvanta::commands {

void register_operation_recovery_commands(CommandRegistry& registry) {
  registry.add(
      "plan_operation_recovery",
      [](std::string path) -> Answer {
        return run_blocking([&] { return operation_recovery::plan_operation_recovery(path); });
      },
      "path");
}

}  // namespace quorvanta::commands
