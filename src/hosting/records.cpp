#include "hosting/records.hpp"

#include "hosting/detail/record_writing.hpp"

namespace quorvanta::hosting {

using detail::record;

Json to_json(const HostingWorkflowRun& run) {
  return record({
      {"id", run.id},
      {"runAttempt", run.run_attempt},
      {"workflowId", run.workflow_id},
      {"event", run.event},
      {"status", run.status},
      {"conclusion", run.conclusion},
      {"branch", run.branch},
      {"createdAt", run.created_at},
      {"startedAt", run.started_at},
      {"updatedAt", run.updated_at},
      {"url", run.url},
  });
}

Json to_json(const HostingWorkflow& workflow) {
  return record({
      {"id", workflow.id},
      {"name", workflow.name},
      {"path", workflow.path},
      {"state", workflow.state},
      {"url", workflow.url},
      {"runs", workflow.runs},
  });
}

Json to_json(const HostingPullRequest& pull_request) {
  return record({
      {"provider", kGitHubProvider},
      {"number", pull_request.number},
      {"title", pull_request.title},
      {"state", pull_request.state},
      {"draft", pull_request.draft},
      {"author", pull_request.author},
      {"branch", pull_request.branch},
      {"targetBranchName", pull_request.target_branch_name},
      {"headSha", pull_request.head_sha},
      {"createdAt", pull_request.created_at},
      {"url", pull_request.url},
  });
}

Json to_json(const HostingRepositorySnapshot& snapshot) {
  return record({
      {"provider", kGitHubProvider},
      {"repository", snapshot.repository},
      {"workflows", snapshot.workflows},
      {"pullRequests", snapshot.pull_requests},
  });
}

Json to_json(const HostingRunStep& step) {
  return record({
      {"name", step.name},
      {"number", step.number},
      {"status", step.status},
      {"conclusion", step.conclusion},
      {"startedAt", step.started_at},
      {"completedAt", step.completed_at},
  });
}

Json to_json(const HostingRunJob& job) {
  return record({
      {"id", job.id},
      {"name", job.name},
      {"status", job.status},
      {"conclusion", job.conclusion},
      {"startedAt", job.started_at},
      {"completedAt", job.completed_at},
      {"url", job.url},
      {"steps", job.steps},
  });
}

Json to_json(const HostingRunDetails& details) {
  return record({
      {"run", details.run},
      {"jobs", details.jobs},
      {"jobsComplete", details.jobs_complete},
      {"workflowSource", details.workflow_source},
      {"reusableWorkflowSources", details.reusable_workflow_sources},
  });
}

Json to_json(const HostingRunLog& log) {
  return record({
      {"text", log.text},
      {"truncated", log.truncated},
  });
}

}  // namespace quorvanta::hosting
