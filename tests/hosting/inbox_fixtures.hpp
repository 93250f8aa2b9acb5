#pragma once
// Pull-request nodes of GitHub's inbox search answer, as the GraphQL document
// selects them, for the inbox readers.

#include <cstdint>
#include <string>

#include "support/json.hpp"

namespace quorvanta::testing::github {

inline Json review_list(Json nodes, bool more = false) {
  return {{"nodes", std::move(nodes)}, {"pageInfo", {{"hasNextPage", more}}}};
}

inline Json review(const std::string& state, const std::string& login) {
  return {{"state", state}, {"author", {{"login", login}}}};
}

inline Json requested(const std::string& type, const std::string& name) {
  Json reviewer = {{"__typename", type}};
  reviewer[type == "Team" ? "slug" : "login"] = name;
  return {{"requestedReviewer", std::move(reviewer)}};
}

// An open pull request with every selected member, no reviews and no labels.
inline Json pull_request_node(const std::string& repository, std::uint64_t number,
                              const std::string& updated_at = "2024-05-01T10:00:00Z") {
  return {{"number", number},
          {"title", "Change " + std::to_string(number)},
          {"bodyText", "Body"},
          {"url", "https://github.com/" + repository + "/pull/" + std::to_string(number)},
          {"state", "OPEN"},
          {"isDraft", false},
          {"closingIssuesReferences", {{"totalCount", 1}}},
          {"createdAt", "2024-04-01T10:00:00Z"},
          {"updatedAt", updated_at},
          {"closedAt", nullptr},
          {"additions", 10},
          {"deletions", 2},
          {"author", {{"login", "alice"}}},
          {"repository", {{"nameWithOwner", repository}}},
          {"statusCheckRollup", {{"state", "SUCCESS"}}},
          {"mergeable", "MERGEABLE"},
          {"baseRefName", "main"},
          {"headRefOid", "1111111111111111111111111111111111111111"},
          {"reviewDecision", nullptr},
          {"reviews", {{"nodes", Json::array()}}},
          {"latestOpinionatedReviews", review_list(Json::array())},
          {"latestReviews", review_list(Json::array())},
          {"reviewRequests", review_list(Json::array())},
          {"labels", {{"nodes", Json::array()}}},
          {"assignees", {{"nodes", Json::array()}}}};
}

}  // namespace quorvanta::testing::github
