/*
 * Writes the details panel's records as JSON objects, turning member names into camelCase keys.
 * The keys are a contract with whoever reads the JSON, so renaming a member must leave its key
 * alone.
 */
#include "hosting/pr_details/records.hpp"

#include "hosting/detail/record_writing.hpp"

namespace quorvanta::hosting::pr_details {

using hosting::detail::record;

Json to_json(const PrComment& comment) {
  return record({
      {"author", comment.author},
      {"body", comment.body},
      {"url", comment.url},
  });
}

// `complete` is written next to the comments, so that a reader need not judge from the list's
// length whether it is whole.
Json to_json(const PrThread& thread) {
  return record({
      {"id", thread.id},
      {"path", thread.path},
      {"line", thread.line},
      {"outdated", thread.outdated},
      {"side", thread.side},
      {"comments", thread.comments},
      {"complete", thread.complete},
  });
}

// updatedSinceReview has three outcomes, true, false and null, so a reader must not take null for
// false.
Json to_json(const PrDetails& details) {
  return record({
      {"title", details.title},
      {"body", details.body},
      {"headSha", details.head_sha},
      {"headBranch", details.head_branch},
      {"baseBranch", details.base_branch},
      {"state", details.state},
      {"draft", details.draft},
      {"checks", details.checks},
      {"mergeable", details.mergeable},
      {"reviewDecision", details.review_decision},
      {"updatedSinceReview", details.updated_since_review},
      {"lastReviewAt", details.last_review_at},
      {"behindBy", details.behind_by},
      {"reviewers", details.reviewers},
      {"reviewersComplete", details.reviewers_complete},
      {"threads", details.threads},
      {"threadsComplete", details.threads_complete},
  });
}

}  // namespace quorvanta::hosting::pr_details
