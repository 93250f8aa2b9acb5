#include "hosting/merged_prs/records.hpp"

#include "hosting/detail/record_writing.hpp"

namespace quorvanta::hosting::merged_prs {

using hosting::detail::list;
using hosting::detail::or_null;

Json to_json(const MergedPrMetadata& metadata) {
  Json json = Json::object();
  json["sha"] = metadata.sha;
  json["mergedAt"] = metadata.merged_at;
  json["sourceRepository"] = or_null(metadata.source_repository);
  json["repository"] = metadata.repository;
  return json;
}

Json to_json(const MergedPullRequest& pull_request) {
  Json json = hosting::to_json(pull_request.pull_request);
  json["merged"] = to_json(pull_request.merged);
  return json;
}

Json to_json(const MergedPullRequestsPage& page) {
  Json json = Json::object();
  json["pullRequests"] = list(page.pull_requests);
  json["complete"] = page.complete;
  json["nextCursor"] = or_null(page.next_cursor);
  json["recordsComplete"] = page.records_complete;
  return json;
}

}  // namespace quorvanta::hosting::merged_prs
