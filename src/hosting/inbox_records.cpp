#include "hosting/inbox_records.hpp"

#include "hosting/detail/record_writing.hpp"

namespace quorvanta::hosting {

using detail::record;

Json to_json(const HostingPrReviewer& reviewer) {
  return record({
      {"name", reviewer.name},
      {"verdict", reviewer.verdict},
  });
}

Json to_json(const HostingPrLabel& label) {
  return record({
      {"name", label.name},
      {"color", label.color},
  });
}

Json to_json(const HostingInboxPullRequest& pull_request) {
  return record({
      {"repository", pull_request.repository},
      {"number", pull_request.number},
      {"title", pull_request.title},
      {"bodyText", pull_request.body_text},
      {"url", pull_request.url},
      {"state", pull_request.state},
      {"draft", pull_request.draft},
      {"author", pull_request.author},
      {"createdAt", pull_request.created_at},
      {"updatedAt", pull_request.updated_at},
      {"closedAt", pull_request.closed_at},
      {"additions", pull_request.additions},
      {"deletions", pull_request.deletions},
      {"checks", pull_request.checks},
      {"mergeable", pull_request.mergeable},
      {"baseRefName", pull_request.base_ref_name},
      {"headSha", pull_request.head_sha},
      {"reviewDecision", pull_request.review_decision},
      {"approvalCount", pull_request.approval_count},
      {"changesRequestedCount", pull_request.changes_requested_count},
      {"reviewers", pull_request.reviewers},
      {"reviewersComplete", pull_request.reviewers_complete},
      {"linkedIssueCount", pull_request.linked_issue_count},
      {"updatedSinceReview", pull_request.updated_since_review},
      {"lastReviewAt", pull_request.last_review_at},
      {"lastReviewVerdict", pull_request.last_review_verdict},
      {"labels", pull_request.labels},
      {"assignees", pull_request.assignees},
      {"assignedToViewer", pull_request.assigned_to_viewer},
      {"reviewRequestedFromViewer", pull_request.review_requested_from_viewer},
      {"createdByViewer", pull_request.created_by_viewer},
      {"involvedViewer", pull_request.involved_viewer},
  });
}

Json to_json(const HostingPullRequestInboxPage& page) {
  return record({
      {"viewer", page.viewer},
      {"organizations", page.organizations},
      {"pullRequests", page.pull_requests},
      {"hasNextPage", page.has_next_page},
      {"endCursor", page.end_cursor},
  });
}

}  // namespace quorvanta::hosting
