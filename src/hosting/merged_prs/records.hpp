#pragma once
// Merged pull requests as the interface receives them. Each record is written
// as a JSON object with its keys in declaration order; an absent optional
// value is null.

#include <optional>
#include <string>
#include <vector>

#include "hosting/records.hpp"
#include "support/json.hpp"

namespace quorvanta::hosting::merged_prs {

struct MergedPrMetadata {
  std::string sha;  // the merge commit, lower case
  std::string merged_at;
  std::optional<std::string> source_repository;  // a fork's slug for a fork's pull request
  std::string repository;                        // the slug as it was asked for
};

// The open pull-request row (state "merged", never a draft) and how it merged.
struct MergedPullRequest {
  HostingPullRequest pull_request;
  MergedPrMetadata merged;
};

struct MergedPullRequestsPage {
  std::vector<MergedPullRequest> pull_requests;  // in GitHub's order
  bool complete = false;
  std::optional<std::string> next_cursor;
  bool records_complete = false;  // no pull request of the pages read was left out
};

Json to_json(const MergedPrMetadata& metadata);
Json to_json(const MergedPullRequest& pull_request);
Json to_json(const MergedPullRequestsPage& page);

}  // namespace quorvanta::hosting::merged_prs
