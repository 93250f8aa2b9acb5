#include "hosting/snapshot.hpp"

#include "hosting/response_fields.hpp"

namespace quorvanta::hosting {
namespace {

// Reads every element of the array with `read`; the first failure ends it.
template <typename Record, typename Read>
std::expected<std::vector<Record>, std::string> collect(const Json& array, Read read) {
  std::vector<Record> records;
  records.reserve(array.size());
  for (const auto& element : array) {
    auto record = read(element);
    if (!record) return std::unexpected(std::move(record.error()));
    records.push_back(std::move(*record));
  }
  return records;
}

std::expected<HostingWorkflow, std::string> read_workflow(const Json& element) {
  constexpr std::string_view what = "workflow";
  HostingWorkflow workflow;
  auto id = required_u64(element, "id", what);
  if (!id) return std::unexpected(id.error());
  workflow.id = *id;
  for (auto [field, target] : {std::pair{"name", &workflow.name}, std::pair{"path", &workflow.path},
                               std::pair{"state", &workflow.state},
                               std::pair{"html_url", &workflow.url}}) {
    auto text = required_string(element, field, what);
    if (!text) return std::unexpected(text.error());
    *target = std::move(*text);
  }
  return workflow;
}

std::expected<HostingWorkflowRun, std::string> read_run(const Json& element) {
  constexpr std::string_view what = "workflow run";
  HostingWorkflowRun run;
  auto id = required_u64(element, "id", what);
  if (!id) return std::unexpected(id.error());
  run.id = *id;
  run.run_attempt = optional_u64(element, "run_attempt");
  auto workflow_id = required_u64(element, "workflow_id", what);
  if (!workflow_id) return std::unexpected(workflow_id.error());
  run.workflow_id = *workflow_id;
  auto text = [&](std::string_view field, std::string& target) -> std::expected<void, std::string> {
    auto value = required_string(element, field, what);
    if (!value) return std::unexpected(value.error());
    target = std::move(*value);
    return {};
  };
  if (auto read = text("event", run.event); !read) return std::unexpected(read.error());
  if (auto read = text("status", run.status); !read) return std::unexpected(read.error());
  run.conclusion = optional_string(element, "conclusion");
  if (auto read = text("head_branch", run.branch); !read) return std::unexpected(read.error());
  if (auto read = text("created_at", run.created_at); !read) return std::unexpected(read.error());
  run.started_at = optional_string(element, "run_started_at");
  if (auto read = text("updated_at", run.updated_at); !read) return std::unexpected(read.error());
  if (auto read = text("html_url", run.url); !read) return std::unexpected(read.error());
  return run;
}

std::expected<HostingPullRequest, std::string> read_pull_request(const Json& element) {
  constexpr std::string_view what = "pull request";
  HostingPullRequest pull_request;
  const Json* user = member(element, "user");
  auto author = user != nullptr ? optional_string(*user, "login") : std::nullopt;
  if (!author) return std::unexpected(std::string("GitHub pull request was missing its author."));
  pull_request.author = std::move(*author);
  const Json* head = member(element, "head");
  if (head == nullptr) return std::unexpected(std::string("GitHub pull request was missing head data."));
  const Json* base = member(element, "base");
  if (base == nullptr) return std::unexpected(std::string("GitHub pull request was missing base data."));
  auto base_ref = required_string(*base, "ref", "pull request base");
  if (!base_ref) return std::unexpected(base_ref.error());
  if (base_ref->empty()) {
    return std::unexpected(std::string("GitHub pull request base branch was missing or empty."));
  }
  pull_request.target_branch_name = std::move(*base_ref);
  auto number = required_u64(element, "number", what);
  if (!number) return std::unexpected(number.error());
  pull_request.number = *number;
  auto title = required_string(element, "title", what);
  if (!title) return std::unexpected(title.error());
  pull_request.title = std::move(*title);
  auto state = required_string(element, "state", what);
  if (!state) return std::unexpected(state.error());
  pull_request.state = std::move(*state);
  const Json* draft = member(element, "draft");
  if (draft == nullptr || !draft->is_boolean()) {
    return std::unexpected(std::string("GitHub pull request was missing draft state."));
  }
  pull_request.draft = draft->get<bool>();
  auto head_ref = required_string(*head, "ref", "pull request head");
  if (!head_ref) return std::unexpected(head_ref.error());
  pull_request.branch = std::move(*head_ref);
  auto head_sha = required_string(*head, "sha", "pull request head");
  if (!head_sha) return std::unexpected(head_sha.error());
  pull_request.head_sha = std::move(*head_sha);
  auto created_at = required_string(element, "created_at", what);
  if (!created_at) return std::unexpected(created_at.error());
  pull_request.created_at = std::move(*created_at);
  auto url = required_string(element, "html_url", what);
  if (!url) return std::unexpected(url.error());
  pull_request.url = std::move(*url);
  return pull_request;
}

}  // namespace

std::expected<std::vector<HostingWorkflow>, std::string> parse_workflows(const Json& document) {
  const Json* workflows = member(document, "workflows");
  if (workflows == nullptr || !workflows->is_array()) {
    return std::unexpected(std::string("GitHub workflow response was missing workflows."));
  }
  return collect<HostingWorkflow>(*workflows, read_workflow);
}

std::expected<std::vector<HostingWorkflowRun>, std::string> parse_workflow_runs(
    const Json& document) {
  const Json* runs = member(document, "workflow_runs");
  if (runs == nullptr || !runs->is_array()) {
    return std::unexpected(std::string("GitHub workflow response was missing workflow_runs."));
  }
  return collect<HostingWorkflowRun>(*runs, read_run);
}

std::expected<std::vector<HostingPullRequest>, std::string> parse_pull_requests(
    const Json& document) {
  if (!document.is_array()) {
    return std::unexpected(std::string("GitHub pull request response was not an array."));
  }
  return collect<HostingPullRequest>(document, read_pull_request);
}

void attach_runs(std::vector<HostingWorkflow>& workflows,
                 const std::vector<HostingWorkflowRun>& runs) {
  for (auto& workflow : workflows) {
    workflow.runs.clear();
    for (const auto& run : runs) {
      if (run.workflow_id == workflow.id) workflow.runs.push_back(run);
    }
  }
}

}  // namespace quorvanta::hosting
