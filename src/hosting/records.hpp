#pragma once
// The records the hosting views receive. Each is written as a JSON object
// with its keys in declaration order; an absent optional value is null.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/json.hpp"

namespace quorvanta::hosting {

// The only provider served: written "github".
inline constexpr std::string_view kGitHubProvider = "github";

struct HostingWorkflowRun {
  std::uint64_t id = 0;
  std::optional<std::uint64_t> run_attempt;
  std::uint64_t workflow_id = 0;
  std::string event;
  std::string status;
  std::optional<std::string> conclusion;
  std::string branch;
  std::string created_at;
  std::optional<std::string> started_at;
  std::string updated_at;
  std::string url;
};

struct HostingWorkflow {
  std::uint64_t id = 0;
  std::string name;
  std::string path;
  std::string state;
  std::string url;
  std::vector<HostingWorkflowRun> runs;
};

struct HostingPullRequest {
  std::uint64_t number = 0;
  std::string title;
  std::string state;
  bool draft = false;
  std::string author;
  std::string branch;
  std::string target_branch_name;
  std::string head_sha;
  std::string created_at;
  std::string url;
};

struct HostingRepositorySnapshot {
  std::string repository;
  std::vector<HostingWorkflow> workflows;
  std::vector<HostingPullRequest> pull_requests;
};

struct HostingRunStep {
  std::string name;
  std::uint64_t number = 0;
  std::string status;
  std::optional<std::string> conclusion;
  std::optional<std::string> started_at;
  std::optional<std::string> completed_at;
};

struct HostingRunJob {
  std::uint64_t id = 0;
  std::string name;
  std::string status;
  std::optional<std::string> conclusion;
  std::optional<std::string> started_at;
  std::optional<std::string> completed_at;
  std::optional<std::string> url;
  std::vector<HostingRunStep> steps;
};

struct HostingRunDetails {
  HostingWorkflowRun run;
  std::vector<HostingRunJob> jobs;
  bool jobs_complete = false;
  std::optional<std::string> workflow_source;
  std::map<std::string, std::string> reusable_workflow_sources;  // path as written after `uses:`
};

struct HostingRunLog {
  std::string text;
  bool truncated = false;
};

Json to_json(const HostingWorkflowRun& run);
Json to_json(const HostingWorkflow& workflow);
Json to_json(const HostingPullRequest& pull_request);
Json to_json(const HostingRepositorySnapshot& snapshot);
Json to_json(const HostingRunStep& step);
Json to_json(const HostingRunJob& job);
Json to_json(const HostingRunDetails& details);
Json to_json(const HostingRunLog& log);

}  // namespace quorvanta::hosting
