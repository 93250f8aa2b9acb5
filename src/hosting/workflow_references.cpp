#include "hosting/workflow_references.hpp"

#include <fmt/format.h>

#include "hosting/response_fields.hpp"
#include "hosting/text_checks.hpp"
#include "support/failure.hpp"
#include "support/utf8.hpp"

namespace quorvanta::hosting {
namespace {

constexpr int kPageLimit = 10;
constexpr std::size_t kPageSize = 100;
constexpr std::size_t kNameLimit = 255;
constexpr std::size_t kWorkflowFileLimit = 1'048'576;

using support::failure;

}  // namespace

std::expected<WorkflowReferences, std::string> load_workflow_references(
    const std::filesystem::path& gh, std::string_view slug, std::string_view kind,
    const GhRunLimits& limits) {
  WorkflowReferences loaded;
  const std::string reference_kind = kind == "branches" ? "branch" : "tag";
  for (int page = 1; page <= kPageLimit; ++page) {
    auto elements =
        run_gh_api(gh, fmt::format("repos/{}/{}?per_page=100&page={}", slug, kind, page), limits);
    if (!elements) return std::unexpected(elements.error());
    if (!elements->is_array()) return failure(fmt::format("GitHub {} response was not a list.", kind));
    for (const Json& element : *elements) {
      auto name = required_string(element, "name", "workflow reference");
      if (!name) return std::unexpected(name.error());
      if (name->empty() || name->size() > kNameLimit || has_control_character(*name)) {
        return failure("GitHub returned an invalid workflow reference name.");
      }
      loaded.references.push_back({std::move(*name), reference_kind});
    }
    if (elements->size() < kPageSize) {
      loaded.complete = true;
      return loaded;
    }
  }
  return loaded;
}

std::vector<std::string> workflow_definition_args(std::string_view slug,
                                                  std::string_view workflow_id,
                                                  const std::optional<std::string>& reference) {
  std::vector<std::string> arguments = {"workflow", "view",   std::string(workflow_id),
                                        "--yaml",   "--repo", std::string(slug)};
  if (reference) {
    arguments.emplace_back("--ref");
    arguments.push_back(*reference);
  }
  return arguments;
}

std::expected<std::string, std::string> checked_workflow_file(std::string bytes) {
  if (!support::utf8::is_valid(bytes)) {
    return failure("GitHub workflow definition was not valid UTF-8.");
  }
  if (support::utf8::trim(bytes).empty() || bytes.size() > kWorkflowFileLimit) {
    return failure("GitHub workflow definition was empty or too large.");
  }
  return bytes;
}

std::expected<EnvironmentPage, std::string> parse_workflow_environments(const Json& page) {
  auto total = required_u64(page, "total_count", "environment response");
  if (!total) return std::unexpected(total.error());
  const Json* environments = member(page, "environments");
  if (environments == nullptr || !environments->is_array()) {
    return failure("GitHub environment response was missing environments.");
  }
  EnvironmentPage read{{}, *total};
  for (const Json& environment : *environments) {
    auto name = required_string(environment, "name", "environment");
    if (!name) return std::unexpected(name.error());
    if (support::utf8::trim(*name).empty() || name->size() > kNameLimit ||
        has_control_character(*name)) {
      return failure("GitHub returned an invalid environment name.");
    }
    read.names.push_back(std::move(*name));
  }
  return read;
}

}  // namespace quorvanta::hosting
