#include "hosting/pr_creation_records.hpp"

#include "hosting/detail/record_writing.hpp"

namespace quorvanta::hosting {

using detail::record;

Json to_json(const PullRequestCreationOptions& options) {
  return record({
      {"defaultBranch", options.default_branch},
      {"branches", options.branches},
      {"branchesComplete", options.branches_complete},
      {"openPullRequests", options.open_pull_requests},
      {"pullRequestsComplete", options.pull_requests_complete},
  });
}

Json to_json(const PullRequestCreationResult& result) {
  return record({
      {"number", result.number},
      {"url", result.url},
      {"created", result.created},
      {"verified", result.verified},
  });
}

}  // namespace quorvanta::hosting
