#include "terminal/agent_kind.hpp"

#include <fmt/format.h>

#include <initializer_list>
#include <set>
#include <vector>

#include "support/utf8.hpp"
#include "terminal/resolve_command_path.hpp"

namespace quorvanta::terminal {
namespace {

// How the JSON reader names a value it did not expect.
std::string unexpected_value(const Json& value) {
  if (value.is_null()) return "null";
  if (value.is_boolean()) return fmt::format("boolean `{}`", value.get<bool>());
  if (value.is_number_unsigned()) return fmt::format("integer `{}`", value.get<std::uint64_t>());
  if (value.is_number_integer()) return fmt::format("integer `{}`", value.get<std::int64_t>());
  if (value.is_number_float()) return fmt::format("floating point `{}`", value.get<double>());
  if (value.is_string()) return fmt::format("string \"{}\"", value.get_ref<const std::string&>());
  if (value.is_array()) return "sequence";
  return "map";
}

std::string invalid_type(const Json& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", unexpected_value(value), expected);
}

// The two values of a two-field record given as an object or as an array.
std::expected<std::pair<Json, Json>, std::string> two_fields(const Json& json,
                                                             std::string_view record,
                                                             std::string_view first,
                                                             std::string_view second) {
  const auto name = fmt::format("struct {}", record);
  if (json.is_array()) {
    if (json.size() < 2) {
      return std::unexpected(
          fmt::format("invalid length {}, expected {} with 2 elements", json.size(), name));
    }
    if (json.size() > 2) {
      return std::unexpected(
          fmt::format("invalid length {}, expected fewer elements in array", json.size()));
    }
    return std::pair{json[0], json[1]};
  }
  if (!json.is_object()) return std::unexpected(invalid_type(json, name));
  const auto one = json.find(first);
  if (one == json.end()) return std::unexpected(fmt::format("missing field `{}`", first));
  const auto two = json.find(second);
  if (two == json.end()) return std::unexpected(fmt::format("missing field `{}`", second));
  return std::pair{*one, *two};
}

std::optional<std::string> found_path(const AgentProviderDetectionSettings& settings,
                                      std::string_view default_name) {
  if (!settings.enabled) return std::nullopt;
  const auto found = resolve_command_path(settings.executable_path, default_name);
  if (!found) return std::nullopt;
  return support::utf8::path_text(*found);
}

}  // namespace

std::string_view agent_name(AgentKind kind) {
  return kind == AgentKind::Claude ? "claude" : "codex";
}

std::expected<AgentKindArgument, std::string> AgentKindArgument::from_json(const Json& json) {
  std::string name;
  if (json.is_string()) {
    name = json.get<std::string>();
  } else if (json.is_object()) {
    if (json.size() != 1) return std::unexpected(invalid_type(json, "map with a single key"));
    if (!json.begin().value().is_null()) {
      return std::unexpected(invalid_type(json.begin().value(), "unit variant"));
    }
    name = json.begin().key();
  } else {
    return std::unexpected(invalid_type(json, "string or map"));
  }
  for (const auto kind : {AgentKind::Claude, AgentKind::Codex}) {
    if (agent_name(kind) == name) return AgentKindArgument{kind};
  }
  return std::unexpected(
      fmt::format("unknown variant `{}`, expected `claude` or `codex`", name));
}

std::expected<AgentProviderDetectionSettings, std::string>
AgentProviderDetectionSettings::from_json(const Json& json) {
  auto fields = two_fields(json, "AgentProviderDetectionSettings", "enabled", "executablePath");
  if (!fields) return std::unexpected(std::move(fields.error()));
  if (!fields->first.is_boolean()) return std::unexpected(invalid_type(fields->first, "a boolean"));
  if (!fields->second.is_string()) {
    return std::unexpected(invalid_type(fields->second, "a string"));
  }
  return AgentProviderDetectionSettings{fields->first.get<bool>(),
                                        fields->second.get<std::string>()};
}

std::expected<AgentDetectionSettings, std::string> AgentDetectionSettings::from_json(
    const Json& json) {
  auto fields = two_fields(json, "AgentDetectionSettings", "claude", "codex");
  if (!fields) return std::unexpected(std::move(fields.error()));
  auto claude = AgentProviderDetectionSettings::from_json(fields->first);
  if (!claude) return std::unexpected(std::move(claude.error()));
  auto codex = AgentProviderDetectionSettings::from_json(fields->second);
  if (!codex) return std::unexpected(std::move(codex.error()));
  return AgentDetectionSettings{std::move(*claude), std::move(*codex)};
}

void to_json(Json& json, const AvailableAgents& agents) {
  json = Json::object();
  json["claude"] = agents.claude_path.has_value();
  json["claudePath"] = agents.claude_path ? Json(*agents.claude_path) : Json(nullptr);
  json["codex"] = agents.codex_path.has_value();
  json["codexPath"] = agents.codex_path ? Json(*agents.codex_path) : Json(nullptr);
}

AvailableAgents available_agents(const AgentDetectionSettings& settings) {
  return AvailableAgents{found_path(settings.claude, "claude"),
                         found_path(settings.codex, "codex")};
}

}  // namespace quorvanta::terminal
