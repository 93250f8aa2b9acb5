#include "hosting/pr_creation_records.hpp"

#include "hosting/detail/record_writing.hpp"

namespace quorvanta::hosting {

using detail::list;
using detail::or_null;

Json to_json(const PullRequestCreationOptions& options) {
  Json json = Json::object();
  json["defaultBranch"] = options.default_branch;
  json["branches"] = options.branches;
  json["branchesComplete"] = options.branches_complete;
  json["openPullRequests"] = list(options.open_pull_requests);
  json["pullRequestsComplete"] = options.pull_requests_complete;
  return json;
}

Json to_json(const PullRequestCreationResult& result) {
  Json json = Json::object();
  json["number"] = or_null(result.number);
  json["url"] = result.url;
  json["created"] = result.created;
  json["verified"] = result.verified;
  return json;
}

}  // namespace quorvanta::hosting
