#include "hosting/workflow_dispatch.hpp"

#include <fmt/format.h>

#include "hosting/gh_observation.hpp"
#include "hosting/response_fields.hpp"
#include "hosting/workflow_references.hpp"
#include "process_environment/process_environment.hpp"
#include "support/failure.hpp"

namespace quorvanta::hosting {
namespace {

constexpr std::string_view kDefinitionCheck = "gh_workflow_definition";
constexpr std::string_view kDefinitionFailure =
    "GitHub workflow definition could not be checked; verify sign-in, access, and CLI support.";
constexpr std::string_view kDispatchCheck = "gh_workflow_dispatch";

using support::failure;

std::expected<std::string, std::string> read_workflow_file(
    const std::filesystem::path& gh, std::string_view slug, std::uint64_t workflow_id,
    const std::optional<std::string>& reference, const GhRunLimits& limits) {
  auto output = run_gh_workflow_command(
      gh, workflow_definition_args(slug, std::to_string(workflow_id), reference), std::nullopt,
      false, limits);
  if (!output) return output;
  return checked_workflow_file(std::move(*output));
}

std::expected<WorkflowDispatchDefinition, std::string> read_definition(
    const std::filesystem::path& gh, std::string_view slug, std::uint64_t workflow_id,
    const std::optional<std::string>& reference, const GhRunLimits& limits) {
  auto repository = run_gh_api(gh, fmt::format("repos/{}", slug), limits);
  if (!repository) return std::unexpected(repository.error());
  auto default_branch = required_string(*repository, "default_branch", "repository");
  if (!default_branch) return std::unexpected(default_branch.error());
  if (default_branch->empty()) return failure("GitHub repository default branch was empty.");
  auto yaml = read_workflow_file(gh, slug, workflow_id, reference, limits);
  if (!yaml) return std::unexpected(yaml.error());
  WorkflowDispatchDefinition definition{std::move(*default_branch), std::move(*yaml), {}, false};
  if (!reference) {
    auto branches = load_workflow_references(gh, slug, "branches", limits);
    if (!branches) return std::unexpected(branches.error());
    definition.references = std::move(branches->references);
    definition.references_complete = branches->complete;
  }
  return definition;
}

std::expected<WorkflowEnvironments, std::string> read_environments(const std::filesystem::path& gh,
                                                                   std::string_view slug,
                                                                   const GhRunLimits& limits) {
  WorkflowEnvironments environments;
  for (int page = 1; page <= 10; ++page) {
    auto answer = run_gh_api(
        gh, fmt::format("repos/{}/environments?per_page=100&page={}", slug, page), limits);
    if (!answer) return std::unexpected(answer.error());
    auto read = parse_workflow_environments(*answer);
    if (!read) return std::unexpected(read.error());
    for (auto& name : read->names) environments.names.push_back(std::move(name));
    if (environments.names.size() >= read->total_count) {
      environments.complete = true;
      return environments;
    }
    if (read->names.empty()) return failure("GitHub environment pagination was incomplete.");
  }
  return environments;
}

bool is_blank(std::string_view text) {
  return text.find_first_not_of(" \t\n\f\r") == std::string_view::npos;
}

// The run's page when the answer is JSON naming one of this repository's runs.
std::optional<std::string> run_address(std::string_view output, std::string_view slug) {
  const auto document = Json::parse(output, nullptr, false);
  if (document.is_discarded()) return std::nullopt;
  auto address = optional_string(document, "html_url");
  if (!address || !address->starts_with(fmt::format("https://github.com/{}/actions/runs/", slug))) {
    return std::nullopt;
  }
  return address;
}

std::string_view failure_status(std::string_view message) {
  return message_mentions(message, {"does not support"}) ? "unsupported" : "unverified";
}

}  // namespace

std::expected<std::string, std::string> query_workflow_manual_dispatch(std::string_view slug,
                                                                       std::uint64_t workflow_id,
                                                                       const GhRunLimits& limits) {
  const auto gh = process_environment::gh_executable();
  if (!gh) return failure(kGhNotFoundMessage);
  auto yaml = read_workflow_file(*gh, slug, workflow_id, std::nullopt, limits);
  if (yaml) {
    record_gh_capability(*gh, kDefinitionCheck, "supported", "GitHub workflow definition was available.");
  } else {
    record_gh_capability(*gh, kDefinitionCheck, "unverified", kDefinitionFailure);
  }
  return yaml;
}

std::expected<WorkflowDispatchDefinition, std::string> query_workflow_dispatch_definition(
    std::string_view slug, std::uint64_t workflow_id, const std::optional<std::string>& reference,
    const GhRunLimits& limits) {
  const auto gh = process_environment::gh_executable();
  if (!gh) return failure(kGhNotFoundMessage);
  auto definition = read_definition(*gh, slug, workflow_id, reference, limits);
  if (definition) {
    record_gh_capability(*gh, kDefinitionCheck, "supported",
                         "GitHub workflow definition and repository default branch were available.");
  } else {
    record_gh_capability(*gh, kDefinitionCheck, failure_status(definition.error()),
                         kDefinitionFailure);
  }
  return definition;
}

std::expected<WorkflowDispatchTags, std::string> query_workflow_dispatch_tags(
    std::string_view slug, const GhRunLimits& limits) {
  constexpr std::string_view kCheck = "gh_workflow_tags";
  const auto gh = process_environment::gh_executable();
  if (!gh) return failure(kGhNotFoundMessage);
  auto tags = load_workflow_references(*gh, slug, "tags", limits);
  if (!tags) {
    record_gh_capability(*gh, kCheck, "unverified",
                         "Repository tags could not be verified; check access, network, or CLI "
                         "support.");
    return std::unexpected(tags.error());
  }
  record_gh_capability(*gh, kCheck, "supported",
                       "Repository tag names and pagination passed validation.");
  return WorkflowDispatchTags{std::move(tags->references), tags->complete};
}

std::expected<WorkflowEnvironments, std::string> query_workflow_environments(
    std::string_view slug, const GhRunLimits& limits) {
  constexpr std::string_view kCheck = "gh_workflow_environments";
  const auto gh = process_environment::gh_executable();
  if (!gh) return failure(kGhNotFoundMessage);
  auto environments = read_environments(*gh, slug, limits);
  if (environments) {
    record_gh_capability(*gh, kCheck, "supported",
                         "Repository environment names and pagination passed validation.");
  } else {
    const bool unsupported =
        message_mentions(environments.error(), {"missing", "invalid", "incomplete"});
    record_gh_capability(*gh, kCheck, unsupported ? "unsupported" : "unverified",
                         "Repository environments could not be verified; check access, network, "
                         "or the response shape.");
  }
  return environments;
}

std::expected<std::optional<std::string>, std::string> dispatch_hosting_workflow(
    std::string_view slug, std::uint64_t workflow_id, const std::string& body,
    const GhRunLimits& limits) {
  const auto gh = process_environment::gh_executable();
  if (!gh) return failure(kGhNotFoundMessage);
  auto output = run_gh_workflow_command(
      *gh,
      {"api", "-X", "POST", fmt::format("repos/{}/actions/workflows/{}/dispatches", slug, workflow_id),
       "--input", "-"},
      body, true, limits);
  if (!output) {
    record_gh_capability(*gh, kDispatchCheck, failure_status(output.error()),
                         "GitHub workflow dispatch could not be verified. Check CLI support, "
                         "sign-in, and access.");
    return std::unexpected(output.error());
  }
  constexpr std::string_view kAccepted = "GitHub accepted a workflow dispatch request.";
  if (is_blank(*output)) {
    record_gh_capability(*gh, kDispatchCheck, "supported", kAccepted);
    return std::optional<std::string>();
  }
  auto address = run_address(*output, slug);
  if (address) {
    record_gh_capability(*gh, kDispatchCheck, "supported", kAccepted);
  } else {
    record_gh_capability(*gh, kDispatchCheck, "unverified",
                         "GitHub accepted the request, but returned an unfamiliar response; the "
                         "run URL is unavailable.");
  }
  return address;
}

}  // namespace quorvanta::hosting
