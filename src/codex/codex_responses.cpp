#include "codex/codex_responses.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "support/utf8.hpp"
#include "tool_compatibility/observations.hpp"

namespace quorvanta::codex {
namespace {

bool has_string(const Json& object, std::string_view key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string();
}

bool has_array(const Json& object, std::string_view key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_array();
}

bool is_model(const Json& model) {
  return model.is_object() && has_string(model, "id") && has_string(model, "displayName") &&
         has_string(model, "defaultReasoningEffort") && has_array(model, "supportedReasoningEfforts");
}

bool is_skill(const Json& skill) {
  return skill.is_object() && has_string(skill, "name") && has_string(skill, "path");
}

bool is_skill_group(const Json& group) {
  if (!group.is_object() || !has_array(group, "skills")) return false;
  const Json& skills = group["skills"];
  return std::all_of(skills.begin(), skills.end(), is_skill);
}

// Whether the response's `result` has what we read of it for this check.
bool has_expected_shape(std::string_view check, const Json& response) {
  if (!response.is_object()) return false;
  const auto result = response.find("result");
  if (result == response.end() || !result->is_object()) return false;
  if (check == "codex_models" || check == "codex_skills") {
    if (!has_array(*result, "data")) return false;
    const Json& data = (*result)["data"];
    return std::all_of(data.begin(), data.end(), check == "codex_models" ? is_model : is_skill_group);
  }
  return result->contains("rateLimits") || result->contains("primary") ||
         result->contains("secondary") || has_string(*result, "planType");
}

bool names_unsupported_method(std::string_view error) {
  return error.find("-32601") != std::string_view::npos ||
         error.find("-32602") != std::string_view::npos;
}

}  // namespace

std::expected<Json, std::string> wait_for_response(CodexOutput& output, std::uint64_t id,
                                                   std::chrono::milliseconds bound) {
  output.set_deadline(std::chrono::steady_clock::now() + bound);
  for (;;) {
    auto line = output.next_line();
    if (!line && line.error() == CodexOutput::End::Deadline) {
      return std::unexpected(fmt::format(
          "Codex app-server did not respond within {} seconds",
          std::chrono::duration_cast<std::chrono::seconds>(bound).count()));
    }
    if (!line) return std::unexpected(std::string("Codex app-server exited before responding"));
    if (!support::utf8::is_valid(*line)) {
      return std::unexpected(
          std::string("failed to read Codex response: stream did not contain valid UTF-8"));
    }
    Json message;
    try {
      message = Json::parse(support::utf8::trim(*line));
    } catch (const Json::parse_error& error) {
      return std::unexpected(fmt::format("invalid Codex JSON response: {}", error.what()));
    }
    if (!message.is_object()) continue;
    const auto found = message.find("id");
    if (found == message.end() || support::json::as_unsigned<std::uint64_t>(*found) != id) {
      continue;
    }
    if (const auto error = message.find("error"); error != message.end()) {
      return std::unexpected(fmt::format("Codex app-server request failed: {}",
                                         support::json::to_sorted_compact_text(*error)));
    }
    return message;
  }
}

std::optional<Json> observe_optional_response(const std::filesystem::path& executable,
                                              std::string_view check,
                                              const std::expected<Json, std::string>& response) {
  if (!response) {
    if (names_unsupported_method(response.error())) {
      tool_compatibility::record_agent_capability("codex", executable, check, "unsupported",
                                                  "The app-server does not support this method.");
    } else {
      tool_compatibility::record_agent_capability(
          "codex", executable, check, "unverified",
          fmt::format("The method could not be verified: {}", response.error()));
    }
    return std::nullopt;
  }
  if (!has_expected_shape(check, *response)) {
    tool_compatibility::record_agent_capability(
        "codex", executable, check, "unsupported",
        "The app-server response does not match the fields Quorvanta uses.");
    return std::nullopt;
  }
  tool_compatibility::record_agent_capability(
      "codex", executable, check, "supported",
      "The app-server response contains the fields Quorvanta uses.");
  return *response;
}

}  // namespace quorvanta::codex
