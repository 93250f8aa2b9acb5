/*
 * Writes merged pull requests as JSON, building each page from its rows and each row from the open
 * pull-request object plus its merge data.
 */
#include "hosting/merged_prs/records.hpp"

#include "hosting/detail/record_writing.hpp"

namespace quorvanta::hosting::merged_prs {

using hosting::detail::record;

Json to_json(const MergedPrMetadata& metadata) {
  return record({
      {"sha", metadata.sha},
      {"mergedAt", metadata.merged_at},
      {"sourceRepository", metadata.source_repository},
      {"repository", metadata.repository},
  });
}

Json to_json(const MergedPullRequest& pull_request) {
  Json json = hosting::to_json(pull_request.pull_request);
  // The shared row's keys stay at the top level, and the merge data is nested under a key of its
  // own.
  json["merged"] = to_json(pull_request.merged);
  return json;
}

Json to_json(const MergedPullRequestsPage& page) {
  return record({
      {"pullRequests", page.pull_requests},
      {"complete", page.complete},
      {"nextCursor", page.next_cursor},
      {"recordsComplete", page.records_complete},
  });
}

}  // namespace quorvanta::hosting::merged_prs
