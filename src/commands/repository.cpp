// Commands of the repository store: restoring the tabs, opening, initialising,
// saving the tabs and forgetting a recent repository. Each runs one store
// operation with the store locked.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "commands/areas.hpp"
#include "commands/frame.hpp"
#include "commands/record_answer.hpp"
#include "commands/registry.hpp"
#include "repository/repository_store.hpp"

namespace quorvanta::commands {

using repository::RepositoryStore;

// Registers five commands by name, each bound to a handler and followed by the JSON argument
// names. The names match the handler's parameters in order, starting after the AppHandle, which
// the registry supplies and the caller does not name. A handler wraps one RepositoryStore call in
// a lambda and gives it to run_repository_store_operation with a short operation label, and the
// answer comes back along the same path.
void register_repository_commands(CommandRegistry& registry) {
  registry.add("bootstrap_repository_state", [](app_events::AppHandle& app) -> Answer {
    return run_repository_store_operation(
        app, "bootstrap", [](RepositoryStore& store) { return record_answer(store.bootstrap()); });
  });

  registry.add(
      "open_repository",
      [](app_events::AppHandle& app, std::string path) -> Answer {
        // The lambda captures path by reference, so the store operation has to finish before this
        // handler returns.
        return run_repository_store_operation(
            app, "open", [&](RepositoryStore& store) { return record_answer(store.open(path)); });
      },
      "path");

  registry.add(
      "initialize_repository",
      [](app_events::AppHandle& app, std::string path) -> Answer {
        return run_repository_store_operation(app, "initialize", [&](RepositoryStore& store) {
          return record_answer(store.initialize(path));
        });
      },
      "path");

  // The result of save_session is returned as it is, without the record_answer step the other four
  // use. An absent activePath reaches the store as an empty optional.
  registry.add(
      "save_repository_session",
      [](app_events::AppHandle& app, std::vector<std::filesystem::path> paths,
         std::optional<std::filesystem::path> active_path) -> Answer {
        return run_repository_store_operation(app, "save_session", [&](RepositoryStore& store) {
          return store.save_session(paths, active_path);
        });
      },
      "paths", "activePath");

  registry.add(
      "remove_recent_repository",
      [](app_events::AppHandle& app, std::string path) -> Answer {
        return run_repository_store_operation(app, "remove_recent", [&](RepositoryStore& store) {
          return record_answer(store.remove_recent(path));
        });
      },
      "path");
}

}  // namespace quorvanta::commands
