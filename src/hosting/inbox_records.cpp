#include "hosting/inbox_records.hpp"

#include "hosting/detail/record_writing.hpp"

namespace quorvanta::hosting {

using detail::list;
using detail::or_null;

Json to_json(const HostingPrReviewer& reviewer) {
  Json json = Json::object();
  json["name"] = reviewer.name;
  json["verdict"] = reviewer.verdict;
  return json;
}

Json to_json(const HostingPrLabel& label) {
  Json json = Json::object();
  json["name"] = label.name;
  json["color"] = label.color;
  return json;
}

Json to_json(const HostingInboxPullRequest& pull_request) {
  Json json = Json::object();
  json["repository"] = pull_request.repository;
  json["number"] = pull_request.number;
  json["title"] = pull_request.title;
  json["bodyText"] = pull_request.body_text;
  json["url"] = pull_request.url;
  json["state"] = pull_request.state;
  json["draft"] = pull_request.draft;
  json["author"] = pull_request.author;
  json["createdAt"] = pull_request.created_at;
  json["updatedAt"] = pull_request.updated_at;
  json["closedAt"] = or_null(pull_request.closed_at);
  json["additions"] = pull_request.additions;
  json["deletions"] = pull_request.deletions;
  json["checks"] = or_null(pull_request.checks);
  json["mergeable"] = pull_request.mergeable;
  json["baseRefName"] = pull_request.base_ref_name;
  json["headSha"] = pull_request.head_sha;
  json["reviewDecision"] = or_null(pull_request.review_decision);
  json["approvalCount"] = or_null(pull_request.approval_count);
  json["changesRequestedCount"] = or_null(pull_request.changes_requested_count);
  json["reviewers"] = list(pull_request.reviewers);
  json["reviewersComplete"] = pull_request.reviewers_complete;
  json["linkedIssueCount"] = or_null(pull_request.linked_issue_count);
  json["updatedSinceReview"] = or_null(pull_request.updated_since_review);
  json["lastReviewAt"] = or_null(pull_request.last_review_at);
  json["lastReviewVerdict"] = or_null(pull_request.last_review_verdict);
  json["labels"] = list(pull_request.labels);
  json["assignees"] = pull_request.assignees;
  json["assignedToViewer"] = pull_request.assigned_to_viewer;
  json["reviewRequestedFromViewer"] = pull_request.review_requested_from_viewer;
  json["createdByViewer"] = pull_request.created_by_viewer;
  json["involvedViewer"] = pull_request.involved_viewer;
  return json;
}

Json to_json(const HostingPullRequestInboxPage& page) {
  Json json = Json::object();
  json["viewer"] = page.viewer;
  json["organizations"] = page.organizations;
  json["pullRequests"] = list(page.pull_requests);
  json["hasNextPage"] = page.has_next_page;
  json["endCursor"] = or_null(page.end_cursor);
  return json;
}

}  // namespace quorvanta::hosting
