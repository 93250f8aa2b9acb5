#pragma once
// What the run-workflow form offers. Each record is written as a JSON object
// with its keys in declaration order.

#include <string>
#include <vector>

#include "support/json.hpp"

namespace quorvanta::hosting {

// A branch or tag to run a workflow on.
struct WorkflowDispatchRef {
  std::string name;
  std::string kind;  // "branch" or "tag"
};

struct WorkflowDispatchDefinition {
  std::string default_branch;
  std::string workflow_yaml;
  std::vector<WorkflowDispatchRef> references;  // the branches
  bool references_complete = false;
};

struct WorkflowDispatchTags {
  std::vector<WorkflowDispatchRef> references;
  bool references_complete = false;
};

struct WorkflowEnvironments {
  std::vector<std::string> names;
  bool complete = false;
};

Json to_json(const WorkflowDispatchRef& reference);
Json to_json(const WorkflowDispatchDefinition& definition);
Json to_json(const WorkflowDispatchTags& tags);
Json to_json(const WorkflowEnvironments& environments);

}  // namespace quorvanta::hosting
