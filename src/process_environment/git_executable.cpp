/*
 * Chooses the Git executable and prepares commands that run it. git_command gets a path from
 * choose_executable, which tries the configured path, then the cache, then resolve_uncached; it
 * then sets PATH, the portable Git's environment where that applies, and the SSH policy.
 * configure_automatic_git takes a command already prepared that way and adapts it for runs without
 * a user.
 */
#include <cstdlib>

#include "bundled_git/bundled_git.hpp"
#include "git_authentication/git_authentication.hpp"
#include "process_environment/discovery_cache.hpp"
#include "process_environment/process_environment.hpp"
#include "support/path_components.hpp"
#include "support/path_kinds.hpp"
#include "support/poisonable_mutex.hpp"
#include "support/search_path.hpp"
#include "support/utf8.hpp"
#include "tool_configuration/tool_configuration.hpp"

namespace quorvanta::process_environment {
namespace {

struct CachedExecutable {
  std::uint64_t generation;
  std::filesystem::path path;
};
// Never destroyed: a Git run still starting while the process ends finds it.
support::PoisonableMutex<std::optional<CachedExecutable>>& git_executable_cache() {
  static auto* const lasting = new support::PoisonableMutex<std::optional<CachedExecutable>>();
  return *lasting;
}

// QUORVANTA_GIT, then the portable Git, then (only where the portable Git
// set-up never ran) the augmented PATH.
std::expected<std::filesystem::path, std::string> resolve_uncached() {
  // A name that is no regular file is an error, not a reason to try the next source, so a wrong
  // setting does not silently run another Git.
  if (const char* named = std::getenv("QUORVANTA_GIT")) {
    if (support::names_regular_file(named)) return std::filesystem::path(named);
    return std::unexpected("QUORVANTA_GIT does not point to an executable file: " +
                           support::utf8::decode_lossy(named));
  }
  // Two layers: an empty outer value lets the PATH search go on, while a value holding an error
  // ends the search with that error.
  if (auto bundle = bundled_git::selected()) {
    if (*bundle) return (*bundle)->git_path;
    return std::unexpected(bundle->error());
  }
  for (const auto& directory : support::split_search_path(augmented_path())) {
    auto candidate = std::filesystem::path(directory) / "git";
    if (support::names_regular_file(candidate)) return candidate;
  }
  return std::unexpected(std::string("could not find git on PATH"));
}

std::expected<std::filesystem::path, std::string> choose_executable() {
  // Read on each call and kept out of the cache, so a changed setting takes effect without a new
  // generation.
  if (auto configured = tool_configuration::configured_git_path()) {
    if (support::names_regular_file(*configured)) return *configured;
    return std::unexpected(std::string("Configured Git executable is unavailable"));
  }
  auto cache = git_executable_cache().lock();  // a poisoned cache keeps its content
  for (;;) {
    const auto generation = discovery_cache::current();
    // The file is checked again too, so a cached Git that has since been removed is looked up anew
    // within the same generation.
    if (*cache && (*cache)->generation == generation &&
        support::names_regular_file((*cache)->path)) {
      return (*cache)->path;
    }
    auto chosen = resolve_uncached();
    if (discovery_cache::current() != generation) continue;  // computed under a stale generation
    // Only a success is stored; after a failure the next call searches again.
    if (chosen) *cache = CachedExecutable{generation, *chosen};
    return chosen;
  }
}

}  // namespace

std::expected<support::ProcessSpec, std::string> git_command() {
  auto executable = choose_executable();
  if (!executable) return std::unexpected(executable.error());

  auto command = background_command(*executable);
  command.set_env("PATH", augmented_path());

  // These two sources outrank the portable Git in choose_executable; with either set, the portable
  // environment is not applied.
  const bool other_git_chosen = tool_configuration::configured_git_path().has_value() ||
                                std::getenv("QUORVANTA_GIT") != nullptr;
  if (!other_git_chosen) {
    if (auto bundle = bundled_git::selected()) {
      if (!*bundle) return std::unexpected(bundle->error());
      // The path may come from the cache, so it is compared with the current selection first.
      if (support::same_components(*executable, (*bundle)->git_path)) {
        const auto base_path = command.environment_value("PATH").value_or(augmented_path());
        if (auto configured = (*bundle)->configure(command, base_path); !configured) {
          return std::unexpected(configured.error());
        }
      }
    }
  }
  if (auto applied = git_authentication::configure_git_ssh_policy(command, false); !applied) {
    return std::unexpected(applied.error());
  }
  return command;
}

std::expected<void, std::string> configure_automatic_git(support::ProcessSpec& command) {
  command.stdin_mode = support::StdinMode::Null;
  // Git asks for credentials on the terminal itself, so a null standard input alone would not stop
  // it.
  command.set_env("GIT_TERMINAL_PROMPT", "0");
  command.set_env("GCM_INTERACTIVE", "Never");
  command.set_env("GCM_GUI_PROMPT", "0");
  command.set_env("SSH_ASKPASS_REQUIRE", "never");
  command.set_env("GIT_ASKPASS", "");
  command.set_env("SSH_ASKPASS", "");
  // Applied a second time, now for an automatic run; these values win.
  return git_authentication::configure_git_ssh_policy(command, true);
}

}  // namespace quorvanta::process_environment
