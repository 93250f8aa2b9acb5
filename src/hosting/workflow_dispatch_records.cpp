#include "hosting/workflow_dispatch_records.hpp"

#include "hosting/detail/record_writing.hpp"

namespace quorvanta::hosting {

using detail::list;

Json to_json(const WorkflowDispatchRef& reference) {
  Json json = Json::object();
  json["name"] = reference.name;
  json["kind"] = reference.kind;
  return json;
}

Json to_json(const WorkflowDispatchDefinition& definition) {
  Json json = Json::object();
  json["defaultBranch"] = definition.default_branch;
  json["workflowYaml"] = definition.workflow_yaml;
  json["references"] = list(definition.references);
  json["referencesComplete"] = definition.references_complete;
  return json;
}

Json to_json(const WorkflowDispatchTags& tags) {
  Json json = Json::object();
  json["references"] = list(tags.references);
  json["referencesComplete"] = tags.references_complete;
  return json;
}

Json to_json(const WorkflowEnvironments& environments) {
  Json json = Json::object();
  json["names"] = environments.names;
  json["complete"] = environments.complete;
  return json;
}

}  // namespace quorvanta::hosting
