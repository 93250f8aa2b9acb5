#include "hosting/records.hpp"

#include "hosting/detail/record_writing.hpp"

namespace quorvanta::hosting {

using detail::list;
using detail::or_null;

Json to_json(const HostingWorkflowRun& run) {
  Json json = Json::object();
  json["id"] = run.id;
  json["runAttempt"] = or_null(run.run_attempt);
  json["workflowId"] = run.workflow_id;
  json["event"] = run.event;
  json["status"] = run.status;
  json["conclusion"] = or_null(run.conclusion);
  json["branch"] = run.branch;
  json["createdAt"] = run.created_at;
  json["startedAt"] = or_null(run.started_at);
  json["updatedAt"] = run.updated_at;
  json["url"] = run.url;
  return json;
}

Json to_json(const HostingWorkflow& workflow) {
  Json json = Json::object();
  json["id"] = workflow.id;
  json["name"] = workflow.name;
  json["path"] = workflow.path;
  json["state"] = workflow.state;
  json["url"] = workflow.url;
  json["runs"] = list(workflow.runs);
  return json;
}

Json to_json(const HostingPullRequest& pull_request) {
  Json json = Json::object();
  json["provider"] = kGitHubProvider;
  json["number"] = pull_request.number;
  json["title"] = pull_request.title;
  json["state"] = pull_request.state;
  json["draft"] = pull_request.draft;
  json["author"] = pull_request.author;
  json["branch"] = pull_request.branch;
  json["targetBranchName"] = pull_request.target_branch_name;
  json["headSha"] = pull_request.head_sha;
  json["createdAt"] = pull_request.created_at;
  json["url"] = pull_request.url;
  return json;
}

Json to_json(const HostingRepositorySnapshot& snapshot) {
  Json json = Json::object();
  json["provider"] = kGitHubProvider;
  json["repository"] = snapshot.repository;
  json["workflows"] = list(snapshot.workflows);
  json["pullRequests"] = list(snapshot.pull_requests);
  return json;
}

Json to_json(const HostingRunStep& step) {
  Json json = Json::object();
  json["name"] = step.name;
  json["number"] = step.number;
  json["status"] = step.status;
  json["conclusion"] = or_null(step.conclusion);
  json["startedAt"] = or_null(step.started_at);
  json["completedAt"] = or_null(step.completed_at);
  return json;
}

Json to_json(const HostingRunJob& job) {
  Json json = Json::object();
  json["id"] = job.id;
  json["name"] = job.name;
  json["status"] = job.status;
  json["conclusion"] = or_null(job.conclusion);
  json["startedAt"] = or_null(job.started_at);
  json["completedAt"] = or_null(job.completed_at);
  json["url"] = or_null(job.url);
  json["steps"] = list(job.steps);
  return json;
}

Json to_json(const HostingRunDetails& details) {
  Json json = Json::object();
  json["run"] = to_json(details.run);
  json["jobs"] = list(details.jobs);
  json["jobsComplete"] = details.jobs_complete;
  json["workflowSource"] = or_null(details.workflow_source);
  Json sources = Json::object();
  for (const auto& [path, text] : details.reusable_workflow_sources) sources[path] = text;
  json["reusableWorkflowSources"] = std::move(sources);
  return json;
}

Json to_json(const HostingRunLog& log) {
  Json json = Json::object();
  json["text"] = log.text;
  json["truncated"] = log.truncated;
  return json;
}

}  // namespace quorvanta::hosting
