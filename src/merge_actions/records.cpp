// The merge records' JSON forms and the mode argument.

#include "merge_actions/records.hpp"

#include "support/json_enum.hpp"

namespace quorvanta::merge_actions {

// Turns a merge plan and a merge result into JSON objects and reads the chosen mode back from
// JSON. Both objects carry the repository contract version, and a plan's kind travels as a name,
// not a number, so reordering the enumerators leaves the output unchanged while altering a string
// here changes what readers receive. A value outside the enumerators reads as "alreadyUpToDate".
std::string_view kind_name(MergePlanKind kind) {
  switch (kind) {
    case MergePlanKind::AlreadyUpToDate: return "alreadyUpToDate";
    case MergePlanKind::FastForward: return "fastForward";
    case MergePlanKind::MergeCommit: return "mergeCommit";
    case MergePlanKind::Conflict: return "conflict";
  }
  return "alreadyUpToDate";
}

std::expected<MergeMode, std::string> merge_mode_from_json(const Json& value) {
  return support::json::unit_variant<MergeMode>(value, kMergeModeNames);
}

Json write_json(const MergePlan& plan) {
  Json commits = Json::array();
  // Keeps the plan's order, oldest first; a plan without commits gives an empty array, not null.
  for (const auto& commit : plan.commits) {
    commits.push_back(Json{{"id", commit.id}, {"subject", commit.subject}});
  }
  Json json = Json::object();
  json["contractVersion"] = repository::kContractVersion;
  json["target"] = plan.target;
  json["targetName"] = plan.target_name;
  json["head"] = plan.head;
  json["mergeBase"] = plan.merge_base;
  json["subject"] = plan.subject;
  json["kind"] = kind_name(plan.kind);
  json["commits"] = std::move(commits);
  json["files"] = plan.files;
  json["additions"] = plan.additions;
  json["deletions"] = plan.deletions;
  json["dirtyPaths"] = plan.dirty_paths;
  return json;
}

// Can fail, unlike the plan's form, because writing the repository summary can; that error is
// passed on unchanged.
std::expected<Json, std::string> write_json(const MergeResult& result) {
  auto summary = repository::write_json(result.repository);
  if (!summary) return summary;
  Json json = Json::object();
  json["contractVersion"] = repository::kContractVersion;
  json["repository"] = std::move(*summary);
  json["commit"] = result.commit;
  json["output"] = result.output;
  return json;
}

}  // namespace quorvanta::merge_actions
