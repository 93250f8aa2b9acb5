/*
 * Writes commit rows and their reference labels as JSON objects with camel-case keys, one to_json
 * for each type.
 */
#include "history/commit_summary.hpp"

namespace quorvanta::history {

void to_json(Json& json, const CommitReferenceLabel& label) {
  json = Json::object();
  json["kind"] = label.kind;
  json["name"] = label.name;
  json["local"] = label.local;
  json["remoteNames"] = label.remote_names;
  // A missing upstream is written as null, so the key is there for each label.
  json["upstream"] = label.upstream ? Json(*label.upstream) : Json(nullptr);
  json["ahead"] = label.ahead;
  json["behind"] = label.behind;
}

void to_json(Json& json, const CommitSummary& commit) {
  json = Json::object();
  json["id"] = commit.id;
  json["shortId"] = commit.short_id;
  json["subject"] = commit.subject;
  json["body"] = commit.body;
  json["authorName"] = commit.author_name;
  json["authorEmail"] = commit.author_email;
  json["authoredAt"] = commit.authored_at;
  json["parents"] = commit.parents;
  json["references"] = commit.references;
  json["lane"] = commit.lane;
  json["parentLanes"] = commit.parent_lanes;
  json["passingLanes"] = commit.passing_lanes;
  json["laneCount"] = commit.lane_count;
  // Counts that are still to follow are written as null, because the default 0 would read as a
  // commit that changed no lines.
  json["additions"] = commit.line_counts_follow ? Json(nullptr) : Json(commit.additions);
  json["deletions"] = commit.line_counts_follow ? Json(nullptr) : Json(commit.deletions);
}

}  // namespace quorvanta::history
