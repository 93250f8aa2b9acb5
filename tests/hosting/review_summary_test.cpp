// How a pull request's review stands, read from one inbox node.

#include "hosting/review_summary.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosting/inbox_fixtures.hpp"

namespace quorvanta::hosting {
namespace {

using namespace testing::github;

Json node_with(std::initializer_list<std::pair<const char*, Json>> members) {
  Json node = pull_request_node("octo-org/app", 1);
  for (const auto& [key, value] : members) node[key] = value;
  return node;
}

std::vector<HostingPrReviewer> reviewers(
    std::initializer_list<std::pair<const char*, const char*>> list) {
  std::vector<HostingPrReviewer> result;
  for (const auto& [name, verdict] : list) result.push_back({name, verdict});
  return result;
}

TEST(InboxReviewSummary, CountsVerdictsRequestsAndOrder) {
  const auto summary = parse_inbox_review_summary(
      node_with({{"reviewDecision", "REVIEW_REQUIRED"},
                 {"latestOpinionatedReviews",
                  review_list({review("APPROVED", "carol"), review("APPROVED", "bob"),
                               review("COMMENTED", "Bo"), review("APPROVED", "zed")})},
                 // A later comment never replaces an opinionated verdict.
                 {"latestReviews",
                  review_list({review("COMMENTED", "carol"), review("DISMISSED", "Alice")})},
                 {"reviewRequests", review_list({requested("User", "zed"),
                                                 requested("Team", "core"),
                                                 requested("Mannequin", "ghost"),
                                                 {{"requestedReviewer", nullptr}},
                                                 requested("Bot", "OCTOCAT")})}}),
      "octocat");
  ASSERT_TRUE(summary) << summary.error();
  EXPECT_EQ(summary->review_decision, "REVIEW_REQUIRED");
  EXPECT_EQ(summary->approval_count, 3U);
  EXPECT_EQ(summary->changes_requested_count, 0U);
  // zed approved and was asked again: pending. A bot named like the viewer is
  // not the viewer.
  EXPECT_EQ(summary->reviewers, reviewers({{"Alice", "DISMISSED"},
                                           {"Bo", "COMMENTED"},
                                           {"bob", "APPROVED"},
                                           {"carol", "APPROVED"},
                                           {"core", "PENDING"},
                                           {"OCTOCAT", "PENDING"},
                                           {"zed", "PENDING"}}));
  EXPECT_TRUE(summary->reviewers_complete);
  EXPECT_FALSE(summary->viewer_requested);

  const auto asked = parse_inbox_review_summary(
      node_with({{"reviewRequests", review_list({requested("User", "OctoCat")})}}), "octocat");
  ASSERT_TRUE(asked) << asked.error();
  EXPECT_TRUE(asked->viewer_requested);
}

TEST(InboxReviewSummary, PagedOrMissingListsLeaveItIncomplete) {
  struct Case {
    const char* name;
    Json node;
    bool counted;
    bool complete;
  };
  const Case cases[] = {
      {"opinionated reviews paged",
       node_with({{"latestOpinionatedReviews", review_list({review("APPROVED", "a")}, true)}}),
       false, false},
      {"no opinionated reviews", node_with({{"latestOpinionatedReviews", nullptr}}), false, false},
      {"latest reviews paged", node_with({{"latestReviews", review_list(Json::array(), true)}}),
       true, false},
      {"requests paged", node_with({{"reviewRequests", review_list(Json::array(), true)}}), true,
       false},
      {"latest reviews null", node_with({{"latestReviews", nullptr}}), true, true},
  };
  for (const auto& c : cases) {
    const auto summary = parse_inbox_review_summary(c.node, "octocat");
    ASSERT_TRUE(summary) << c.name << ": " << summary.error();
    EXPECT_EQ(summary->approval_count.has_value(), c.counted) << c.name;
    EXPECT_EQ(summary->changes_requested_count.has_value(), c.counted) << c.name;
    EXPECT_EQ(summary->reviewers_complete, c.complete) << c.name;
  }
}

TEST(InboxReviewSummary, RefusalsNameWhatWasWrong) {
  Json no_latest = pull_request_node("octo-org/app", 1);
  no_latest.erase("latestReviews");
  struct Case {
    Json node;
    std::string message;
  };
  const Case cases[] = {
      {node_with({{"reviewDecision", "COMMENTED"}}),
       "GitHub pull request returned an unexpected review decision."},
      {node_with({{"latestOpinionatedReviews", {{"pageInfo", {{"hasNextPage", false}}}}}}),
       "GitHub pull request was missing review nodes."},
      {node_with({{"latestOpinionatedReviews", {{"nodes", Json::array()}}}}),
       "GitHub pull request was missing review pagination."},
      {node_with({{"latestOpinionatedReviews", review_list({review("LIKED", "a")})}}),
       "GitHub review returned an unexpected verdict."},
      {node_with({{"latestOpinionatedReviews", review_list({{{"author", {{"login", "a"}}}}})}}),
       "GitHub review was missing state."},
      {no_latest, "GitHub pull request was missing latest reviews."},
      {node_with({{"latestReviews", review_list({review("LIKED", "a")})}}),
       "GitHub latest review returned an unexpected verdict."},
      {node_with({{"reviewRequests", nullptr}}),
       "GitHub pull request was missing review request pagination."},
      {node_with(
           {{"reviewRequests", review_list({{{"requestedReviewer", {{"__typename", "Team"}}}}})}}),
       "GitHub requested team was missing slug."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_inbox_review_summary(c.node, "octocat"), std::unexpected(c.message))
        << c.message;
  }
}

TEST(InboxLastReview, TheLastSubmittedReviewAgainstTheHead) {
  const std::string head = "1111111111111111111111111111111111111111";
  const auto submitted = [](const char* state, Json commit) {
    return Json{
        {"nodes",
         {{{"submittedAt", "2024-05-02T00:00:00Z"}, {"state", "COMMENTED"}, {"commit", nullptr}},
          {{"submittedAt", "2024-05-03T00:00:00Z"}, {"state", state}, {"commit", commit}}}}};
  };
  const auto on_head = parse_inbox_last_review(
      node_with({{"reviews", submitted("APPROVED", {{"oid", head}})}}), head);
  ASSERT_TRUE(on_head) << on_head.error();
  EXPECT_EQ(on_head->submitted_at, "2024-05-03T00:00:00Z");
  EXPECT_EQ(on_head->verdict, "APPROVED");
  EXPECT_EQ(on_head->updated_since_review, false);
  EXPECT_EQ(parse_inbox_last_review(
                node_with({{"reviews", submitted("APPROVED", {{"oid", "2222"}})}}), head)
                ->updated_since_review,
            true);
  EXPECT_EQ(parse_inbox_last_review(node_with({{"reviews", submitted("APPROVED", nullptr)}}), head)
                ->updated_since_review,
            std::nullopt);
  Json no_reviews = pull_request_node("octo-org/app", 1);
  no_reviews.erase("reviews");
  for (const auto& empty : {no_reviews, node_with({{"reviews", {{"nodes", Json::array()}}}})}) {
    const auto none = parse_inbox_last_review(empty, head);
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->submitted_at || none->verdict || none->updated_since_review);
  }
  EXPECT_EQ(parse_inbox_last_review(node_with({{"reviews", nullptr}}), head),
            std::unexpected(std::string("GitHub pull request returned invalid review history.")));
  EXPECT_EQ(
      parse_inbox_last_review(node_with({{"reviews", submitted("DISMISSED", nullptr)}}), head),
      std::unexpected(std::string("GitHub returned an unexpected submitted review verdict.")));
  EXPECT_EQ(parse_inbox_last_review(
                node_with({{"reviews", submitted("APPROVED", {{"sha", head}})}}), head),
            std::unexpected(std::string("GitHub review commit was missing oid.")));
}

}  // namespace
}  // namespace quorvanta::hosting
