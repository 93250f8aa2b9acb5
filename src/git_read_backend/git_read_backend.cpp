/*
 * Works out which backend serves reads and stores the user's choice to force the command line.
 * status gathers the environment and the tool configuration afresh and picks the library only when
 * nothing stands against it. configure_git_read_backend changes the flag under the configuration
 * lock, saves it, and then asks status for the result.
 */
#include "git_read_backend/git_read_backend.hpp"

#include <cstdlib>
#include <optional>

#include "support/utf8.hpp"
#include "tool_configuration/tool_configuration.hpp"

namespace quorvanta::git_read_backend {
namespace {

constexpr std::string_view kPoisoned = "poisoned lock: another task failed inside";

// QUORVANTA_READ_BACKEND, when it is set to text.
std::optional<std::string> environment_choice() {
  const char* value = std::getenv("QUORVANTA_READ_BACKEND");
  // Text that is not valid UTF-8 counts as not set.
  if (value == nullptr || !support::utf8::is_valid(value)) return std::nullopt;
  return std::string(value);
}

bool forced_to_cli() {
  auto state = tool_configuration::state();
  if (!state) return false;
  auto guard = state->get().lock();
  if (guard.was_poisoned()) return true;
  return guard->config.force_git_cli_reads;
}

}  // namespace

Json ReadBackendStatus::to_json() const {
  Json object = Json::object();
  object["libraryAvailable"] = library_available;
  object["forceGitCli"] = force_git_cli;
  object["backend"] = backend;
  object["environmentOverride"] = environment_override;
  object["customGitOverride"] = custom_git_override;
  return object;
}

ReadBackendStatus status() {
  const auto choice = environment_choice();
  ReadBackendStatus status;
  status.force_git_cli = forced_to_cli();
  status.environment_override = choice.has_value();
  // Being set is enough: even an empty QUORVANTA_GIT counts as a custom Git.
  status.custom_git_override = tool_configuration::configured_git_path().has_value() ||
                               std::getenv("QUORVANTA_GIT") != nullptr;
  // Any value of the variable other than "libgit2" selects the command line, a misspelt one
  // included.
  const bool library = !status.custom_git_override && !status.force_git_cli &&
                       (!choice || *choice == kLibraryBackend);
  status.backend = library ? kLibraryBackend : kCliBackend;
  return status;
}

std::expected<ReadBackendStatus, std::string> configure_git_read_backend(bool force_git_cli) {
  auto state = tool_configuration::state();
  if (!state) return std::unexpected(state.error());
  {
    auto guard = state->get().lock();
    if (guard.was_poisoned()) return std::unexpected(std::string(kPoisoned));
    const bool previous = guard->config.force_git_cli_reads;
    guard->config.force_git_cli_reads = force_git_cli;
    if (auto saved = tool_configuration::save(*guard); !saved) {
      // Put back before the lock is released, so no other holder of it sees a value that was not
      // saved.
      guard->config.force_git_cli_reads = previous;
      return std::unexpected(saved.error());
    }
  }
  // status takes the same lock through forced_to_cli, so it must run after the block above has
  // released the guard.
  return status();
}

}  // namespace quorvanta::git_read_backend
