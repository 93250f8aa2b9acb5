#include "hosting/workflow_dispatch_records.hpp"

#include "hosting/detail/record_writing.hpp"

namespace quorvanta::hosting {

using detail::record;

Json to_json(const WorkflowDispatchRef& reference) {
  return record({
      {"name", reference.name},
      {"kind", reference.kind},
  });
}

Json to_json(const WorkflowDispatchDefinition& definition) {
  return record({
      {"defaultBranch", definition.default_branch},
      {"workflowYaml", definition.workflow_yaml},
      {"references", definition.references},
      {"referencesComplete", definition.references_complete},
  });
}

Json to_json(const WorkflowDispatchTags& tags) {
  return record({
      {"references", tags.references},
      {"referencesComplete", tags.references_complete},
  });
}

Json to_json(const WorkflowEnvironments& environments) {
  return record({
      {"names", environments.names},
      {"complete", environments.complete},
  });
}

}  // namespace quorvanta::hosting
