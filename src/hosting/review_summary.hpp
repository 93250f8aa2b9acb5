#pragma once
// How a pull request's review stands, read from one pull-request node of the
// inbox answer: the overall decision, the verdict counts, every reviewer with
// their latest verdict, and the last submitted review.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosting/inbox_records.hpp"
#include "support/json.hpp"

namespace quorvanta::hosting {

struct InboxReviewSummary {
  std::optional<std::string> review_decision;
  std::optional<std::uint64_t> approval_count;  // both counts present or both absent
  std::optional<std::uint64_t> changes_requested_count;
  std::vector<HostingPrReviewer> reviewers;
  bool reviewers_complete = false;
  bool viewer_requested = false;  // a review request names the viewer as a user
};

struct InboxLastReview {
  std::optional<std::string> submitted_at;
  std::optional<std::string> verdict;
  std::optional<bool> updated_since_review;
};

std::expected<InboxReviewSummary, std::string> parse_inbox_review_summary(const Json& node,
                                                                          std::string_view viewer);

std::expected<InboxLastReview, std::string> parse_inbox_last_review(const Json& node,
                                                                    std::string_view head_commit);

// Stable, by name after full Unicode lower-casing, byte order.
void sort_reviewers(std::vector<HostingPrReviewer>& reviewers);

}  // namespace quorvanta::hosting
