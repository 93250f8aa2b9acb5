#include "codex/codex_turns.hpp"

#include <fmt/format.h>

#include <atomic>
#include <initializer_list>
#include <iterator>
#include <string_view>

#include "support/json_enum.hpp"
#include "support/json_record.hpp"

namespace quorvanta::codex {
namespace {

std::atomic<std::uint64_t> request_counter{10};

std::expected<std::string, std::string> required_text(const Json& value) {
  if (!value.is_string()) return std::unexpected(support::json::invalid_type(value, "a string"));
  return value.get<std::string>();
}

std::expected<std::optional<std::string>, std::string> optional_text(const Json& value) {
  if (value.is_null()) return std::nullopt;
  auto text = required_text(value);
  if (!text) return std::unexpected(std::move(text.error()));
  return std::move(*text);
}

// Only the exact names choose the two other policies.
std::string_view sandbox_type(const std::string& policy) {
  if (policy == "dangerFullAccess") return "dangerFullAccess";
  if (policy == "readOnly") return "readOnly";
  return "workspaceWrite";
}

Json request(std::uint64_t id, std::string_view method, Json params) {
  return Json::object({{"id", id}, {"method", method}, {"params", std::move(params)}});
}

}  // namespace

std::expected<CodexSkillSelection, std::string> CodexSkillSelection::from_json(const Json& value) {
  auto values = support::json::record_values(value, "CodexSkillSelection", {"name", "path"}, 2);
  if (!values) return std::unexpected(std::move(values.error()));
  auto name = required_text((*values)[0]);
  if (!name) return std::unexpected(std::move(name.error()));
  auto path = required_text((*values)[1]);
  if (!path) return std::unexpected(std::move(path.error()));
  return CodexSkillSelection{std::move(*name), std::move(*path)};
}

std::expected<CodexTurnOptions, std::string> CodexTurnOptions::from_json(const Json& value) {
  auto values = support::json::record_values(
      value, "CodexTurnOptions",
      {"model", "effort", "collaborationMode", "approvalPolicy", "sandboxPolicy", "skill"}, 0);
  if (!values) return std::unexpected(std::move(values.error()));
  CodexTurnOptions options;
  std::optional<std::string>* texts[] = {&options.model, &options.effort,
                                         &options.collaboration_mode, &options.approval_policy,
                                         &options.sandbox_policy};
  for (std::size_t index = 0; index < std::size(texts); ++index) {
    auto text = optional_text((*values)[index]);
    if (!text) return std::unexpected(std::move(text.error()));
    *texts[index] = std::move(*text);
  }
  if (const Json& skill = (*values)[5]; !skill.is_null()) {
    auto selection = CodexSkillSelection::from_json(skill);
    if (!selection) return std::unexpected(std::move(selection.error()));
    options.skill = std::move(*selection);
  }
  return options;
}

std::uint64_t next_request_id() { return request_counter.fetch_add(1); }

Json codex_turn_input(const std::string& text, const std::vector<std::string>& image_paths,
                      const std::optional<CodexSkillSelection>& skill) {
  Json items = Json::array();
  if (skill) {
    items.push_back(Json::object({{"type", "skill"}, {"name", skill->name}, {"path", skill->path}}));
  }
  if (!text.empty()) items.push_back(Json::object({{"type", "text"}, {"text", text}}));
  for (const auto& path : image_paths) {
    items.push_back(Json::object({{"type", "localImage"}, {"path", path}}));
  }
  return items;
}

Json turn_start_request(std::uint64_t id, const std::string& thread_id, const std::string& text,
                        const std::vector<std::string>& image_paths,
                        const std::optional<CodexTurnOptions>& options) {
  const std::optional<CodexSkillSelection> no_skill;
  Json params = Json::object(
      {{"threadId", thread_id},
       {"input", codex_turn_input(text, image_paths, options ? options->skill : no_skill)}});
  if (options) {
    if (options->model) params["model"] = *options->model;
    if (options->effort) params["effort"] = *options->effort;
    if (options->collaboration_mode) {
      Json settings = Json::object({{"developer_instructions", nullptr}});
      if (options->model) settings["model"] = *options->model;
      if (options->effort) settings["reasoning_effort"] = *options->effort;
      params["collaborationMode"] =
          Json::object({{"mode", *options->collaboration_mode}, {"settings", std::move(settings)}});
    }
    if (options->approval_policy) params["approvalPolicy"] = *options->approval_policy;
    if (options->sandbox_policy) {
      params["sandboxPolicy"] = Json::object({{"type", sandbox_type(*options->sandbox_policy)}});
    }
  }
  return request(id, "turn/start", std::move(params));
}

Json turn_steer_request(std::uint64_t id, const std::string& thread_id, const std::string& turn_id,
                        const std::string& text, const std::vector<std::string>& image_paths,
                        const std::optional<CodexSkillSelection>& skill) {
  return request(id, "turn/steer",
                 Json::object({{"threadId", thread_id},
                               {"expectedTurnId", turn_id},
                               {"input", codex_turn_input(text, image_paths, skill)}}));
}

Json turn_interrupt_request(std::uint64_t id, const std::string& thread_id,
                            const std::string& turn_id) {
  return request(id, "turn/interrupt",
                 Json::object({{"threadId", thread_id}, {"turnId", turn_id}}));
}

Json skills_request(std::uint64_t id, const std::string& cwd, bool force_reload) {
  return request(id, "skills/list",
                 Json::object({{"cwds", Json::array({cwd})}, {"forceReload", force_reload}}));
}

Json rate_limits_request(std::uint64_t id) {
  return request(id, "account/rateLimits/read", nullptr);
}

Json request_response(const Json& request_id, const Json& result) {
  return Json::object({{"id", request_id}, {"result", result}});
}

}  // namespace quorvanta::codex
