#pragma once
// The set-up snapshot that the set-up wizard and the Tools and SSH settings
// show, the change of a configured tool path, and the two rules every set-up
// command shares: KEY_MUTATION, held for each snapshot and key command, and
// the tool configuration update that puts the old settings back when
// onboarding.json cannot be written. Lock order: KEY_MUTATION, then the tool
// configuration's lock, which is held only for a copy or one update and its write.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "support/json.hpp"
#include "support/poisonable_mutex.hpp"
#include "tool_configuration/tool_configuration.hpp"

namespace quorvanta::onboarding {

inline constexpr char kPoisonedLock[] = "poisoned lock: another task failed inside";

// Guards no data: holding it keeps other snapshots and key commands out.
support::PoisonableMutex<char>& key_mutation();

struct SetupSnapshot {
  bool first_run_eligible = false;
  std::optional<std::string> git_path;
  std::optional<std::string> gh_path;
  bool ssh_config_present = false;
  bool system_ssh_configured = false;
  std::optional<std::string> github_ssh_key;
  bool github_ssh_key_is_app_owned = false;
  std::optional<std::string> github_public_key;
  std::optional<std::string> github_app_owned_ssh_key_path;

  [[nodiscard]] Json to_json() const;
};

// Computes the snapshot; the caller holds key_mutation().
std::expected<SetupSnapshot, std::string> setup_snapshot();

// Takes key_mutation() and computes the snapshot.
std::expected<SetupSnapshot, std::string> query_setup();

// Changes the live tool configuration under its lock and writes it; when the
// change refuses or the write fails the old settings stay, in memory and on disk.
std::expected<void, std::string> update_tool_configuration(
    const std::function<std::expected<void, std::string>(tool_configuration::ToolConfig&)>& change);

// Sets (an absolute path to a regular file) or clears (a blank text) the Git
// or gh path, then answers the snapshot.
std::expected<SetupSnapshot, std::string> set_setup_tool_path(std::string_view tool, std::string_view path);

}  // namespace quorvanta::onboarding
