#include "hosting/snapshot.hpp"

#include "hosting/gh_observation.hpp"
#include "hosting/provider_adapter.hpp"
#include "process_environment/process_environment.hpp"

namespace quorvanta::hosting {
namespace {

std::expected<HostingRepositorySnapshot, std::string> read_snapshot(
    const std::filesystem::path& gh, const std::string& repository, const GhRunLimits& limits) {
  const std::string base = "repos/" + repository;
  auto workflows_document = run_gh_api(gh, base + "/actions/workflows?per_page=100", limits);
  if (!workflows_document) return std::unexpected(workflows_document.error());
  auto runs_document = run_gh_api(gh, base + "/actions/runs?per_page=100", limits);
  if (!runs_document) return std::unexpected(runs_document.error());
  auto pulls_document = run_gh_api(gh, base + "/pulls?state=open&per_page=100", limits);
  if (!pulls_document) return std::unexpected(pulls_document.error());

  auto workflows = parse_workflows(*workflows_document);
  if (!workflows) return std::unexpected(workflows.error());
  auto runs = parse_workflow_runs(*runs_document);
  if (!runs) return std::unexpected(runs.error());
  attach_runs(*workflows, *runs);
  auto pull_requests = parse_pull_requests(*pulls_document);
  if (!pull_requests) return std::unexpected(pull_requests.error());
  return HostingRepositorySnapshot{repository, std::move(*workflows), std::move(*pull_requests)};
}

}  // namespace

std::expected<HostingRepositorySnapshot, std::string> GitHubRepositoryAdapter::query_repository(
    const std::string& repository) const {
  const auto gh = process_environment::gh_executable();
  if (!gh) return std::unexpected(std::string(kGhNotFoundMessage));
  auto snapshot = read_snapshot(*gh, repository, limits_);
  if (snapshot) {
    record_gh_capability(*gh, "gh_api_json", "supported",
                         "GitHub workflow, run, and pull request response fields passed validation.");
  } else if (message_mentions(snapshot.error(), {"missing", "was not"})) {
    record_gh_capability(*gh, "gh_api_json", "unsupported",
                         "GitHub returned an unexpected response shape.");
  } else {
    record_gh_capability(
        *gh, "gh_api_json", "unverified",
        "GitHub API request could not be verified; check sign-in, access, network, or rate limits.");
  }
  return snapshot;
}

}  // namespace quorvanta::hosting
