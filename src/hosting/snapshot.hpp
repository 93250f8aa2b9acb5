#pragma once
// The readers of the repository snapshot's three REST answers: workflows,
// workflow runs and open pull requests. Each reads its elements in order and
// stops at the first that fails; no partial list is ever answered.

#include <expected>
#include <string>
#include <vector>

#include "hosting/records.hpp"
#include "support/json.hpp"

namespace quorvanta::hosting {

// The `workflows` array of the document, each workflow with no runs yet.
std::expected<std::vector<HostingWorkflow>, std::string> parse_workflows(const Json& document);

// The `workflow_runs` array of the document.
std::expected<std::vector<HostingWorkflowRun>, std::string> parse_workflow_runs(
    const Json& document);

// The document itself as an array of pull requests.
std::expected<std::vector<HostingPullRequest>, std::string> parse_pull_requests(
    const Json& document);

// Gives every workflow copies of the runs that belong to it, in run order;
// runs of workflows not listed go nowhere.
void attach_runs(std::vector<HostingWorkflow>& workflows, const std::vector<HostingWorkflowRun>& runs);

}  // namespace quorvanta::hosting
