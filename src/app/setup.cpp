/*
 * Picks the repository to open from the arguments and brings up the process-wide services before
 * the application state is registered. The order matters: diagnostics are initialised before the
 * start is logged, and references gets the app handle before the blame listener, which emits
 * through references, is installed. The operation log must load before the state is built.
 */
#include "app/setup.hpp"

#include <sys/stat.h>

#include "app_diagnostics/app_diagnostics.hpp"
#include "bundled_git/bundled_git.hpp"
#include "commands/app_state.hpp"
#include "commit_details/blame_cache.hpp"
#include "git_operation_log/git_operation_log.hpp"
#include "references/app_handle_slot.hpp"
#include "support/utf8.hpp"
#include "tool_configuration/tool_configuration.hpp"

namespace quorvanta::app {

std::optional<std::filesystem::path> startup_repository(std::span<const std::string> arguments) {
  // Index 0 is the program name. Options get no special treatment: "-v" is passed over only
  // because no file of that name exists in the working directory.
  for (std::size_t index = 1; index < arguments.size(); ++index) {
    struct stat info {};
    if (::stat(arguments[index].c_str(), &info) == 0) return std::filesystem::path(arguments[index]);
  }
  return std::nullopt;
}

std::expected<void, std::string> run_setup(Application& app, std::span<const std::string> arguments,
                                           const std::filesystem::path& configuration_directory,
                                           const std::filesystem::path& resource_directory) {
  tool_configuration::initialize(configuration_directory);
  app_diagnostics::initialize(configuration_directory, arguments);
  bundled_git::initialize(resource_directory);
  references::set_app_handle(app);
  // A blame that a file patch stopped waiting for has ended: the view asks again.
  commit_details::patch::removed_line_blame_cache().set_ready_listener(
      [](const commit_details::patch::BlameReady& ready) {
        Json payload = Json::object();
        payload["path"] = support::utf8::path_text(ready.repository);
        payload["revision"] = ready.revision;
        payload["filePath"] = ready.path;
        references::emit_app_event("repository-line-blame-ready", payload);
      });
  app_diagnostics::log("app_start", std::string("version=") + QUORVANTA_VERSION);
  // The one step whose error ends set-up: the services initialised above stay as they are, but no
  // state is registered and Git is not prepared.
  if (auto loaded = git_operation_log::configure(configuration_directory / "git-operation-log.json");
      !loaded) {
    return std::unexpected(loaded.error());
  }
  app.register_state(std::make_shared<commands::AppState>(
      configuration_directory / "repositories.json", startup_repository(arguments)));
  // The window takes longer to show than this takes: its first opening finds Git ready.
  app.prepare_git_in_background();
  return {};
}

}  // namespace quorvanta::app
