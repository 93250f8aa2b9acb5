#pragma once
// The user's choices about external tools, kept in onboarding.json.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "support/json.hpp"
#include "support/poisonable_mutex.hpp"

namespace quorvanta::tool_configuration {

struct ToolConfig {
  std::optional<std::filesystem::path> git_path;
  bool force_git_cli_reads = false;
  std::optional<std::filesystem::path> gh_path;
  std::optional<std::filesystem::path> github_ssh_key;
};

struct ConfigurationState {
  std::filesystem::path file;
  ToolConfig config;
  bool first_run = false;
};

// Loads onboarding.json from the configuration directory; never fails.
void initialize(const std::filesystem::path& configuration_directory);

// The process-wide state, or "Tool configuration is not initialized".
std::expected<std::reference_wrapper<support::PoisonableMutex<ConfigurationState>>, std::string>
state();

std::optional<std::filesystem::path> configured_git_path();
std::optional<std::filesystem::path> configured_gh_path();
std::expected<std::optional<std::filesystem::path>, std::string> github_ssh_key();

// What the process holds, as a value: nothing before initialize. For a caller
// that sets the process up its own way for a while and then puts back what it
// found (a test); the application initializes once and never puts back.
struct HeldState {
  std::optional<ConfigurationState> state;
  bool poisoned = false;
};
HeldState held();
// Holds `held` from now on; without a state, the next initialize fills again.
// Earlier states stay alive, so a reader still holding one is unharmed.
void put_back(const HeldState& held);

// Writes the state's configuration to its file through onboarding.tmp.
std::expected<void, std::string> save(const ConfigurationState& state);

// The file's bytes for a configuration, and the strict reading of them.
std::string serialize(const ToolConfig& config);
std::expected<ToolConfig, std::string> parse(std::string_view bytes);

}  // namespace quorvanta::tool_configuration
