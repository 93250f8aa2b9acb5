/*
 * Builds the set-up snapshot from a copy of the tool configuration and from probes of the SSH
 * folder, and changes the configuration with a rollback. setup_snapshot relies on its caller
 * holding key_mutation; query_setup is the entry for callers that do not hold it.
 * update_tool_configuration takes the configuration's lock but not key_mutation, so
 * set_setup_tool_path updates first and then asks query_setup for the answer.
 */
#include "onboarding/setup_snapshot.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "onboarding/ssh_keys.hpp"
#include "process_environment/discovery_cache.hpp"
#include "support/path_components.hpp"
#include "support/path_kinds.hpp"
#include "support/utf8.hpp"
#include "tool_compatibility/version_gate.hpp"

namespace quorvanta::onboarding {
namespace {

constexpr std::array<std::string_view, 5> kDefaultKeyNames = {"id_ed25519", "id_ecdsa", "id_rsa",
                                                                "id_ed25519_sk", "id_ecdsa_sk"};

// lstat makes a dangling link count as an entry, the same test create_app_key uses before it
// refuses.
bool path_entry_exists(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

std::optional<std::string> display(const std::optional<std::filesystem::path>& path) {
  if (!path) return std::nullopt;
  return support::utf8::path_text(*path);
}

Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

}  // namespace

support::PoisonableMutex<char>& key_mutation() {
  // A function-local static gives the whole process one mutex, created on first use; C++ makes
  // that initialisation thread-safe.
  static support::PoisonableMutex<char> mutex;
  return mutex;
}

Json SetupSnapshot::to_json() const {
  Json json = Json::object();
  json["firstRunEligible"] = first_run_eligible;
  json["gitPath"] = optional_text(git_path);
  json["ghPath"] = optional_text(gh_path);
  json["sshConfigPresent"] = ssh_config_present;
  json["systemSshConfigured"] = system_ssh_configured;
  json["githubSshKey"] = optional_text(github_ssh_key);
  json["githubSshKeyIsAppOwned"] = github_ssh_key_is_app_owned;
  json["githubPublicKey"] = optional_text(github_public_key);
  json["githubAppOwnedSshKeyPath"] = optional_text(github_app_owned_ssh_key_path);
  return json;
}

std::expected<SetupSnapshot, std::string> setup_snapshot() {
  auto state = tool_configuration::state();
  if (!state) return std::unexpected(state.error());
  tool_configuration::ToolConfig config;
  bool first_run = false;
  {
    // Both values are copied under one lock, so they belong to the same state; the file probes
    // below run after it is released.
    auto guard = state->get().lock();
    if (guard.was_poisoned()) return std::unexpected(std::string(kPoisonedLock));
    config = guard->config;
    first_run = guard->first_run;
  }
  auto ssh_dir = home_ssh_dir();
  if (!ssh_dir) return std::unexpected(ssh_dir.error());
  const auto app_key = app_key_path(*ssh_dir);

  SetupSnapshot snapshot;
  snapshot.first_run_eligible = first_run;
  snapshot.ssh_config_present = support::names_regular_file(*ssh_dir / "config");
  const char* agent = std::getenv("SSH_AUTH_SOCK");
  // One sign is enough: a config file, a non-empty SSH_AUTH_SOCK, or a default key file. With no
  // config, an empty SSH_AUTH_SOCK and only id_rsa present, the result is true through the third
  // entry of the list.
  snapshot.system_ssh_configured =
      snapshot.ssh_config_present || (agent != nullptr && *agent != '\0') ||
      std::ranges::any_of(kDefaultKeyNames, [&](std::string_view name) {
        return support::names_regular_file(*ssh_dir / name);
      });
  snapshot.git_path = display(config.git_path);
  snapshot.gh_path = display(config.gh_path);
  snapshot.github_ssh_key = display(config.github_ssh_key);
  if (config.github_ssh_key) {
    snapshot.github_ssh_key_is_app_owned = support::same_components(*config.github_ssh_key, app_key);
    // A public key that cannot be obtained leaves this field null and does not fail the snapshot,
    // so a broken selection can still be shown.
    if (auto key = public_key_for_private_path(*config.github_ssh_key)) snapshot.github_public_key = *key;
  }
  // Either file is enough to report the path, whether or not the key is selected. This matches the
  // condition under which create_app_key refuses.
  if (path_entry_exists(app_key) || path_entry_exists(public_key_path(app_key))) {
    snapshot.github_app_owned_ssh_key_path = support::utf8::path_text(app_key);
  }
  return snapshot;
}

std::expected<SetupSnapshot, std::string> query_setup() {
  auto held = key_mutation().lock();
  if (held.was_poisoned()) return std::unexpected(std::string(kPoisonedLock));
  return setup_snapshot();
}

std::expected<void, std::string> update_tool_configuration(
    const std::function<std::expected<void, std::string>(tool_configuration::ToolConfig&)>& change) {
  auto state = tool_configuration::state();
  if (!state) return std::unexpected(state.error());
  auto guard = state->get().lock();
  if (guard.was_poisoned()) return std::unexpected(std::string(kPoisonedLock));
  // The copy is taken before `change` runs, because `change` edits the live object and may fail
  // after a partial edit.
  const tool_configuration::ToolConfig saved = guard->config;
  if (auto changed = change(guard->config); !changed) {
    guard->config = saved;
    return changed;
  }
  // The lock stays held through the write and the rollback, so no other holder of it sees settings
  // that were not saved.
  if (auto written = tool_configuration::save(*guard); !written) {
    guard->config = saved;
    return std::unexpected(written.error());
  }
  return {};
}

std::expected<SetupSnapshot, std::string> set_setup_tool_path(std::string_view tool, std::string_view path) {
  const auto trimmed = support::utf8::trim(path);
  std::optional<std::filesystem::path> chosen;
  if (!trimmed.empty()) {
    chosen = std::filesystem::path(std::string(trimmed));
    if (!chosen->is_absolute() || !support::names_regular_file(*chosen)) {
      return std::unexpected(std::string("Choose an existing executable using its full path"));
    }
  }
  // An unknown tool name is refused inside the change, which makes update_tool_configuration
  // return before it writes.
  auto updated = update_tool_configuration([&](tool_configuration::ToolConfig& config) -> std::expected<void, std::string> {
    if (tool == "git") {
      config.git_path = chosen;
    } else if (tool == "gh") {
      config.gh_path = chosen;
    } else {
      return std::unexpected(std::string("Unsupported tool"));
    }
    return {};
  });
  if (!updated) return std::unexpected(updated.error());
  // Git's cached discovery and check are dropped after the new path is saved; a change of the gh
  // path leaves them alone.
  if (tool == "git") {
    discovery_cache::advance();
    tool_compatibility::invalidate_git_check();
  }
  // The configuration's lock was released inside update_tool_configuration, so taking key_mutation
  // here keeps the lock order.
  return query_setup();
}

}  // namespace quorvanta::onboarding
