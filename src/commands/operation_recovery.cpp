// The review pane's recovery of an interrupted Git operation.

#include <optional>
#include <string>

#include "commands/areas.hpp"
#include "commands/frame.hpp"
#include "commands/registry.hpp"
#include "operation_recovery/execute.hpp"
#include "operation_recovery/plan.hpp"

namespace quorvanta::commands {
namespace {

namespace recovery = operation_recovery;

// An Answer carries only text on failure, so the repository error is reduced to its message here;
// a record is written to JSON only when there is one.
std::expected<Json, std::string> result_json(
    std::expected<recovery::OperationRecoveryResult, repository::RepositoryError> result) {
  if (!result) return std::unexpected(result.error().message());
  return recovery::write_json(*result);
}

}  // namespace

void register_operation_recovery_commands(CommandRegistry& registry) {
  registry.add(
      "plan_operation_recovery",
      [](std::string path) -> Answer {
        // The lambda captures the handler's parameters by reference, so it must finish before this
        // handler returns.
        return run_blocking([&] { return recovery::plan_operation_recovery(path); });
      },
      "path");
  registry.add(
      "execute_operation_recovery",
      [](std::string path, repository::RepositoryState expected_state,
         recovery::OperationRecoveryAction action, std::optional<bool> skip_hooks) -> Answer {
        return run_blocking([&] {
          // An absent or null skipHooks decodes to an empty optional and becomes false; only an
          // explicit true asks to skip hooks.
          return result_json(recovery::execute_operation_recovery_with_options(
              path, expected_state, action, skip_hooks.value_or(false)));
        });
      },
      "path", "expectedState", "action", "skipHooks");
}

}  // namespace quorvanta::commands
