#pragma once
// The two coding agents whose programs run in terminals, and the settings the
// interface keeps for finding them.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "support/json.hpp"

namespace quorvanta::terminal {

enum class AgentKind { Claude, Codex };

// "claude" or "codex": the JSON form and the program's default name.
std::string_view agent_name(AgentKind kind);

// Decodes the command argument: "claude", "codex", or a one-key object of
// either with a null value.
struct AgentKindArgument {
  AgentKind value;
  static std::expected<AgentKindArgument, std::string> from_json(const Json& json);
};

struct AgentProviderDetectionSettings {
  bool enabled = false;
  std::string executable_path;
  // An object with both keys, or an array of the two values in order.
  static std::expected<AgentProviderDetectionSettings, std::string> from_json(const Json& json);
};

struct AgentDetectionSettings {
  AgentProviderDetectionSettings claude;
  AgentProviderDetectionSettings codex;
  static std::expected<AgentDetectionSettings, std::string> from_json(const Json& json);
};

struct AvailableAgents {
  std::optional<std::string> claude_path;
  std::optional<std::string> codex_path;
};
void to_json(Json& json, const AvailableAgents& agents);

// Looks up each enabled agent: its configured path, or its default name on
// the augmented PATH. Never fails.
AvailableAgents available_agents(const AgentDetectionSettings& settings);

}  // namespace quorvanta::terminal
