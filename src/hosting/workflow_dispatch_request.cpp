#include "hosting/workflow_dispatch_request.hpp"

#include <nlohmann/json.hpp>

#include "hosting/text_checks.hpp"
#include "support/ascii.hpp"
#include "support/failure.hpp"
#include "support/utf8.hpp"

namespace quorvanta::hosting {
namespace {

constexpr std::size_t kReferenceLimit = 266;
constexpr std::size_t kInputCountLimit = 25;
constexpr std::size_t kInputNameLimit = 100;
constexpr std::size_t kJsonTextLimit = 65'535;
constexpr std::string_view kInvalidInputs = "Workflow inputs are invalid or exceed GitHub's limits.";

using support::failure;

// Compact JSON text with non-ASCII characters as they are.
template <typename Value>
std::string compact(const Value& value) {
  return value.dump(-1, ' ', false);
}

bool valid_input(const std::string& name, const Json& value) {
  if (name.size() > kInputNameLimit || !support::ascii::is_name(name, "-_")) return false;
  if (!value.is_boolean() && !value.is_number() && !value.is_string()) return false;
  if (value.is_string() && !support::utf8::is_valid(value.get_ref<const std::string&>())) {
    return false;
  }
  return compact(value).size() <= kJsonTextLimit;
}

}  // namespace

std::expected<std::optional<std::string>, std::string> validate_workflow_definition_reference(
    const std::optional<std::string>& reference) {
  if (!reference) return reference;
  for (const std::string_view prefix : {"refs/heads/", "refs/tags/"}) {
    if (!reference->starts_with(prefix)) continue;
    const std::string_view name = std::string_view(*reference).substr(prefix.size());
    if (is_branch_or_tag_name(name) && reference->size() <= kReferenceLimit &&
        !has_control_character(*reference)) {
      return reference;
    }
  }
  return failure("Choose a valid branch or tag for workflow inputs.");
}

std::expected<std::string, std::string> workflow_dispatch_body(std::string_view reference,
                                                               const Json& inputs) {
  if (!is_branch_or_tag_name(reference) || reference.size() > kReferenceLimit ||
      has_control_character(reference)) {
    return failure("Choose a valid branch or tag.");
  }
  if (inputs.size() > kInputCountLimit) return failure(kInvalidInputs);
  // nlohmann::json keeps its members sorted by name, byte by byte.
  nlohmann::json sorted_inputs = nlohmann::json::object();
  for (const auto& [name, value] : inputs.items()) {
    if (!valid_input(name, value)) return failure(kInvalidInputs);
    sorted_inputs[name] = nlohmann::json::parse(compact(value));
  }
  nlohmann::json body = nlohmann::json::object();
  body["inputs"] = std::move(sorted_inputs);
  body["ref"] = std::string(reference);
  auto text = compact(body);
  if (text.size() > kJsonTextLimit) return failure("Workflow inputs exceed GitHub's size limit.");
  return text;
}

}  // namespace quorvanta::hosting
