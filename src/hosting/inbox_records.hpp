#pragma once
// The records of the pull-request inbox. Each is written as a JSON object
// with its keys in declaration order; an absent optional value is null.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/json.hpp"

namespace quorvanta::hosting {

// One reviewer: a user's or bot's login or a team's slug, with their latest
// verdict ("PENDING" while a review is requested).
struct HostingPrReviewer {
  std::string name;
  std::string verdict;

  bool operator==(const HostingPrReviewer&) const = default;
};

struct HostingPrLabel {
  std::string name;
  std::string color;  // six hexadecimal digits as GitHub wrote them, no "#"
};

struct HostingInboxPullRequest {
  std::string repository;  // owner/name
  std::uint64_t number = 0;
  std::string title;
  std::string body_text;
  std::string url;
  std::string state;
  bool draft = false;
  std::string author;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> closed_at;
  std::uint64_t additions = 0;
  std::uint64_t deletions = 0;
  std::optional<std::string> checks;
  std::string mergeable;
  std::string base_ref_name;
  std::string head_sha;
  std::optional<std::string> review_decision;
  std::optional<std::uint64_t> approval_count;
  std::optional<std::uint64_t> changes_requested_count;
  std::vector<HostingPrReviewer> reviewers;
  bool reviewers_complete = false;
  std::optional<std::uint64_t> linked_issue_count;
  std::optional<bool> updated_since_review;
  std::optional<std::string> last_review_at;
  std::optional<std::string> last_review_verdict;
  std::vector<HostingPrLabel> labels;
  std::vector<std::string> assignees;
  bool assigned_to_viewer = false;
  bool review_requested_from_viewer = false;
  bool created_by_viewer = false;
  bool involved_viewer = false;
};

struct HostingPullRequestInboxPage {
  std::string viewer;
  std::vector<std::string> organizations;
  std::vector<HostingInboxPullRequest> pull_requests;  // most recently updated first
  bool has_next_page = false;
  std::optional<std::string> end_cursor;  // null exactly when there is no next page
};

Json to_json(const HostingPrReviewer& reviewer);
Json to_json(const HostingPrLabel& label);
Json to_json(const HostingInboxPullRequest& pull_request);
Json to_json(const HostingPullRequestInboxPage& page);

}  // namespace quorvanta::hosting
