#pragma once
// The provider-neutral face of the hosting views that name a provider, and
// the choice of its implementation. Only GitHub is served.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "hosting/gh_runner.hpp"
#include "hosting/pr_creation_records.hpp"
#include "hosting/records.hpp"

namespace quorvanta::hosting {

class HostingRepositoryAdapter {
 public:
  virtual ~HostingRepositoryAdapter() = default;

  virtual std::expected<HostingRepositorySnapshot, std::string> query_repository(
      const std::string& repository) const = 0;
  virtual std::expected<HostingRunDetails, std::string> query_run_details(
      const std::string& repository, std::uint64_t run_id, bool include_workflow_source) const = 0;
  virtual std::expected<HostingRunLog, std::string> query_job_log(const std::string& repository,
                                                                  std::uint64_t run_id,
                                                                  std::uint64_t job_id) const = 0;
  virtual std::expected<PullRequestCreationOptions, std::string> query_pr_creation_options(
      const std::string& repository) const = 0;
  // `input` has passed validate_pr_creation.
  virtual std::expected<PullRequestCreationResult, std::string> create_pull_request(
      const std::string& repository, const PullRequestCreationInput& input) const = 0;
};

// GitHub through `gh`. Each operation finds `gh` first and records what it
// learned about it as a capability observation.
class GitHubRepositoryAdapter final : public HostingRepositoryAdapter {
 public:
  explicit GitHubRepositoryAdapter(GhRunLimits limits = {}) : limits_(limits) {}

  std::expected<HostingRepositorySnapshot, std::string> query_repository(
      const std::string& repository) const override;
  std::expected<HostingRunDetails, std::string> query_run_details(
      const std::string& repository, std::uint64_t run_id,
      bool include_workflow_source) const override;
  std::expected<HostingRunLog, std::string> query_job_log(const std::string& repository,
                                                          std::uint64_t run_id,
                                                          std::uint64_t job_id) const override;
  std::expected<PullRequestCreationOptions, std::string> query_pr_creation_options(
      const std::string& repository) const override;
  std::expected<PullRequestCreationResult, std::string> create_pull_request(
      const std::string& repository, const PullRequestCreationInput& input) const override;

 private:
  GhRunLimits limits_;
};

// "github" (exactly) gives the GitHub adapter; "gitlab" fails with "GitLab API
// access is not available yet."; anything else with "Unsupported hosting
// provider.".
std::expected<std::unique_ptr<HostingRepositoryAdapter>, std::string> hosting_repository_adapter(
    std::string_view provider, const GhRunLimits& limits = {});

}  // namespace quorvanta::hosting
