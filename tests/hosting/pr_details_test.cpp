// A pull request's details through the command the window calls, with a
// stand-in `gh` that answers the one GraphQL query from a file the test
// rewrites for each case.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "hosting/github_answers.hpp"
#include "hosting/hosting_harness.hpp"
#include "support/temp_directory.hpp"

namespace quorvanta::hosting {
namespace {

using tool_compatibility::CapabilityStatus;

using testing::kAnyGraphqlQuery;
using testing::github::kPullRequestHead;
const std::string kUpperHead = "0123456789ABCDEF0123456789ABCDEF01234567";
const std::string kOtherHead(40, 'e');
const std::string kDetailsUnverified =
    "Pull request details could not be verified; check access, network, or response "
    "compatibility.";

Json connection(std::initializer_list<Json> nodes, bool more = false) {
  Json array = Json::array();
  for (const auto& node : nodes) array.push_back(node);
  return {{"nodes", std::move(array)}, {"pageInfo", {{"hasNextPage", more}}}};
}

Json comment(const std::string& author, const std::string& anchor) {
  Json node = {{"bodyText", "Please rename"}, {"url", "https://github.com/o/r/pull/7#" + anchor}};
  node["author"] = author.empty() ? Json(nullptr) : Json{{"login", author}};
  return node;
}

Json thread(const std::string& id, Json line, Json comments, bool resolved = false) {
  return {{"id", id},
          {"path", "src/a.cpp"},
          {"line", std::move(line)},
          {"diffSide", "RIGHT"},
          {"isResolved", resolved},
          {"isOutdated", false},
          {"comments", std::move(comments)}};
}

// A plain open pull request #7 of o/r with head kPullRequestHead and nothing reviewed.
Json pull_request() { return testing::github::pull_request_details(kPullRequestHead); }

class PullRequestDetails : public ::testing::Test {
 protected:
  commands::Answer ask(const Json& pull, const std::string& head_sha = kPullRequestHead) {
    testing::write_file(harness_.gh.directory() / "answer.json",
                        Json{{"data", {{"repository", {{"pullRequest", pull}}}}}}.dump());
    return harness_.call("query_hosting_pr_details",
                         {{"repository", "o/r"}, {"number", 7}, {"headSha", head_sha}});
  }

  void SetUp() override {
    harness_.gh.script_matching(kAnyGraphqlQuery, "cat \"$D/answer.json\"");
  }

  testing::HostingHarness harness_;
};

TEST_F(PullRequestDetails, AnswersTheWholeRecordFromOneQuery) {
  Json pull = pull_request();
  pull["reviewDecision"] = "CHANGES_REQUESTED";
  pull["reviews"]["nodes"] =
      Json::array({Json{{"submittedAt", "2024-05-01T10:00:00Z"}, {"commit", {{"oid", kPullRequestHead}}}}});
  pull["latestOpinionatedReviews"] = connection({
      {{"state", "APPROVED"}, {"author", {{"login", "bea"}}}},
      {{"state", "CHANGES_REQUESTED"}, {"author", {{"login", "Ann"}}}},
      {{"state", "COMMENTED"}, {"author", {{"login", "cid"}}}},
      {{"state", "DISMISSED"}, {"author", nullptr}},
  });
  pull["reviewRequests"] = connection({
      {{"requestedReviewer", {{"login", "cid"}}}},
      {{"requestedReviewer", nullptr}},
      {{"requestedReviewer", {{"slug", "core-team"}}}},
  });
  pull["reviewThreads"] = connection({
      // Resolved: skipped unread, malformed as it is.
      {{"isResolved", true}, {"line", "?"}},
      thread("T1", nullptr, connection({comment("", "r1"), comment("bea", "r2")}, true)),
      thread("T2", 12, connection({})),
  });
  const auto answer = ask(pull);
  ASSERT_TRUE(answer) << answer.error();
  const Json expected = {
      {"title", "Fix the parser"},
      {"body", "It was broken."},
      {"headSha", kPullRequestHead},
      {"headBranch", "fix"},
      {"baseBranch", "main"},
      {"state", "OPEN"},
      {"draft", false},
      {"checks", "SUCCESS"},
      {"mergeable", "MERGEABLE"},
      {"reviewDecision", "CHANGES_REQUESTED"},
      {"updatedSinceReview", false},
      {"lastReviewAt", "2024-05-01T10:00:00Z"},
      {"behindBy", 3},
      {"reviewers",
       {{{"name", "Ann"}, {"verdict", "CHANGES_REQUESTED"}},
        {{"name", "bea"}, {"verdict", "APPROVED"}},
        {{"name", "cid"}, {"verdict", "PENDING"}},
        {{"name", "core-team"}, {"verdict", "PENDING"}}}},
      {"reviewersComplete", true},
      {"threads",
       {{{"id", "T1"},
         {"path", "src/a.cpp"},
         {"line", nullptr},
         {"outdated", false},
         {"side", "RIGHT"},
         {"comments",
          {{{"author", "Deleted user"},
            {"body", "Please rename"},
            {"url", "https://github.com/o/r/pull/7#r1"}},
           {{"author", "bea"}, {"body", "Please rename"}, {"url", "https://github.com/o/r/pull/7#r2"}}}},
         {"complete", false}},
        {{"id", "T2"},
         {"path", "src/a.cpp"},
         {"line", 12},
         {"outdated", false},
         {"side", "RIGHT"},
         {"comments", Json::array()},
         {"complete", true}}}},
      {"threadsComplete", true},
  };
  EXPECT_EQ(*answer, expected);
  EXPECT_EQ(answer->dump(), expected.dump());  // key order too

  const auto calls = harness_.gh.calls();
  ASSERT_EQ(calls.size(), 1U);
  EXPECT_EQ(
      calls[0].back(),
      "query=query { repository(owner: \"o\", name: \"r\") { pullRequest(number: 7) { number url "
      "title bodyText state isDraft headRefOid headRefName baseRefName mergeable reviewDecision "
      "statusCheckRollup { state } baseRef { compare(headRef: \"" +
          kPullRequestHead +
          "\") { behindBy } } reviews(last: 1, states: [APPROVED, CHANGES_REQUESTED, COMMENTED]) { "
          "nodes { submittedAt commit { oid } } } latestOpinionatedReviews(first: 100) { nodes { "
          "state author { login } } pageInfo { hasNextPage } } reviewRequests(first: 100) { nodes "
          "{ requestedReviewer { ... on User { login } ... on Bot { login } ... on Team { slug } } "
          "} pageInfo { hasNextPage } } reviewThreads(first: 100) { nodes { id path line diffSide "
          "isResolved isOutdated comments(first: 20) { nodes { bodyText url author { login } } "
          "pageInfo { hasNextPage } } } pageInfo { hasNextPage } } } } }");
  EXPECT_EQ(testing::verdict(harness_.observation("gh_pr_details")),
            std::pair(CapabilityStatus::Supported,
                      std::string("Pull request summary, reviewed commit, reviewer, and thread "
                                  "fields passed validation.")));
}

TEST_F(PullRequestDetails, ReadsEachMemberByItsOwnRule) {
  using Change = std::function<void(Json&)>;
  struct Case {
    std::string what;
    Change change;
    std::string head_sha;
    Json expected;  // the listed keys of the answer, or the failure text
  };
  const auto review = [](Json commit) {
    Json node = {{"submittedAt", nullptr}};
    node["commit"] = std::move(commit);
    return Json{{"nodes", Json::array({node})}};
  };
  const Case cases[] = {
      {"no review", [](Json&) {}, kPullRequestHead,
       {{"lastReviewAt", nullptr}, {"updatedSinceReview", nullptr}, {"checks", "SUCCESS"}}},
      {"reviewed commit in other letter case",
       [&](Json& p) { p["reviews"] = review(Json{{"oid", kUpperHead}}); }, kPullRequestHead,
       {{"updatedSinceReview", true}, {"lastReviewAt", nullptr}}},
      {"review without commit", [&](Json& p) { p["reviews"] = review(nullptr); }, kPullRequestHead,
       {{"updatedSinceReview", nullptr}}},
      {"reviewed commit too short",
       [&](Json& p) { p["reviews"] = review(Json{{"oid", "abc"}}); }, kPullRequestHead,
       "GitHub returned an unexpected commit identity."},
      {"head shown in other letter case", [](Json&) {}, kUpperHead, {{"behindBy", 3}}},
      {"another head shown, comparison not read",
       [](Json& p) { p["baseRef"]["compare"]["behindBy"] = nullptr; }, kOtherHead,
       {{"behindBy", nullptr}}},
      {"behind count null", [](Json& p) { p["baseRef"]["compare"]["behindBy"] = nullptr; }, kPullRequestHead,
       "GitHub returned an unexpected behind count."},
      {"behind count negative", [](Json& p) { p["baseRef"]["compare"]["behindBy"] = -1; }, kPullRequestHead,
       "GitHub returned an unexpected behind count."},
      {"behind count zero", [](Json& p) { p["baseRef"]["compare"]["behindBy"] = 0; }, kPullRequestHead,
       {{"behindBy", 0}}},
      {"no base branch", [](Json& p) { p["baseRef"] = nullptr; }, kPullRequestHead, {{"behindBy", nullptr}}},
      {"thread line 0",
       [](Json& p) { p["reviewThreads"] = connection({thread("T", 0, connection({}))}); }, kPullRequestHead,
       "GitHub returned an unexpected thread line."},
      {"thread line as text",
       [](Json& p) { p["reviewThreads"] = connection({thread("T", "4", connection({}))}); },
       kPullRequestHead, "GitHub returned an unexpected thread line."},
      {"thread without line",
       [](Json& p) {
         Json t = thread("T", 1, connection({}));
         t.erase("line");
         p["reviewThreads"] = connection({t});
       },
       kPullRequestHead, "GitHub response was missing thread line."},
      {"unresolved thread with a bad side",
       [](Json& p) {
         Json t = thread("T", 1, connection({}));
         t["diffSide"] = "right";
         p["reviewThreads"] = connection({t});
       },
       kPullRequestHead, "GitHub returned an unexpected thread diff side."},
      {"the same thread resolved",
       [](Json& p) {
         Json t = thread("T", 1, connection({}), true);
         t["diffSide"] = "right";
         p["reviewThreads"] = connection({t}, true);
       },
       kPullRequestHead, {{"threads", Json::array()}, {"threadsComplete", false}}},
      {"page address in other letter case",
       [](Json& p) { p["url"] = "HTTPS://GitHub.com/O/R/pull/7"; }, kPullRequestHead, {{"title", "Fix the parser"}}},
      {"page address of another pull request",
       [](Json& p) { p["url"] = "https://github.com/o/r/pull/77"; }, kPullRequestHead,
       "GitHub returned an unexpected pull request identity."},
      {"another number", [](Json& p) { p["number"] = 8; }, kPullRequestHead,
       "GitHub returned an unexpected pull request identity."},
      {"comment address in other letter case",
       [](Json& p) {
         Json c = comment("bea", "r1");
         c["url"] = "https://github.com/O/r/pull/7#r1";
         p["reviewThreads"] = connection({thread("T", 1, connection({c}))});
       },
       kPullRequestHead, "GitHub returned an unexpected review comment URL."},
      {"comment address without anchor",
       [](Json& p) {
         Json c = comment("bea", "r1");
         c["url"] = "https://github.com/o/r/pull/7";
         p["reviewThreads"] = connection({thread("T", 1, connection({c}))});
       },
       kPullRequestHead, "GitHub returned an unexpected review comment URL."},
      {"more review requests",
       [](Json& p) { p["reviewRequests"]["pageInfo"]["hasNextPage"] = true; }, kPullRequestHead,
       {{"reviewersComplete", false}}},
      {"more reviews, requests' pagination not read",
       [](Json& p) {
         p["latestOpinionatedReviews"]["pageInfo"]["hasNextPage"] = true;
         p["reviewRequests"].erase("pageInfo");
       },
       kPullRequestHead, {{"reviewersComplete", false}}},
      {"reviews without pagination",
       [](Json& p) { p["latestOpinionatedReviews"].erase("pageInfo"); }, kPullRequestHead,
       "GitHub response was missing latestOpinionatedReviews pagination."},
      {"requested reviewer without a name",
       [](Json& p) { p["reviewRequests"] = connection({{{"requestedReviewer", Json::object()}}}); },
       kPullRequestHead, "GitHub returned an unexpected requested reviewer."},
      {"requested reviewer with a numeric login",
       [](Json& p) { p["reviewRequests"] = connection({{{"requestedReviewer", {{"login", 5}}}}}); },
       kPullRequestHead, "GitHub returned an unexpected requested reviewer."},
      {"unknown verdict",
       [](Json& p) {
         p["latestOpinionatedReviews"] = connection({{{"state", "approved"}, {"author", nullptr}}});
       },
       kPullRequestHead, "GitHub returned an unexpected review verdict."},
      {"unknown state", [](Json& p) { p["state"] = "DRAFT"; }, kPullRequestHead,
       "GitHub returned an unexpected pull request state."},
      {"unknown mergeability", [](Json& p) { p["mergeable"] = "YES"; }, kPullRequestHead,
       "GitHub returned an unexpected pull request state."},
      {"unknown decision", [](Json& p) { p["reviewDecision"] = "DISMISSED"; }, kPullRequestHead,
       "GitHub returned an unexpected review decision."},
      {"decision missing", [](Json& p) { p.erase("reviewDecision"); }, kPullRequestHead,
       "GitHub returned unexpected reviewDecision."},
      {"no checks", [](Json& p) { p["statusCheckRollup"] = nullptr; }, kPullRequestHead, {{"checks", nullptr}}},
      {"checks without state", [](Json& p) { p["statusCheckRollup"] = Json::object(); }, kPullRequestHead,
       "GitHub checks was missing state."},
      {"head too long", [](Json& p) { p["headRefOid"] = kPullRequestHead + "0"; }, kPullRequestHead,
       "GitHub returned an unexpected commit identity."},
      {"no title", [](Json& p) { p.erase("title"); }, kPullRequestHead,
       "GitHub pull request was missing title."},
      {"draft as text", [](Json& p) { p["isDraft"] = "false"; }, kPullRequestHead,
       "GitHub response was missing isDraft."},
      {"no pull request", [](Json& p) { p = nullptr; }, kPullRequestHead,
       "GitHub response was missing the pull request; check repository access."},
  };
  for (const auto& c : cases) {
    Json pull = pull_request();
    c.change(pull);
    const auto answer = ask(pull, c.head_sha);
    if (c.expected.is_string()) {
      EXPECT_EQ(answer, std::unexpected(c.expected.get<std::string>())) << c.what;
      continue;
    }
    ASSERT_TRUE(answer) << c.what << ": " << answer.error();
    for (const auto& [key, value] : c.expected.items()) {
      EXPECT_EQ((*answer)[key], value) << c.what << ": " << key;
    }
  }
}

TEST_F(PullRequestDetails, FailuresAreObservedByKind) {
  Json pull = pull_request();
  pull.erase("headRefName");
  EXPECT_EQ(ask(pull), std::unexpected(std::string("GitHub pull request was missing headRefName.")));
  EXPECT_EQ(testing::verdict(harness_.observation("gh_pr_details")),
            std::pair(CapabilityStatus::Unsupported, kDetailsUnverified));

  hosting::GhRunLimits limits;
  limits.pr_details_deadline = std::chrono::milliseconds(300);
  testing::HostingHarness slow(limits);
  slow.gh.script_matching(kAnyGraphqlQuery, "exec sleep 5");
  EXPECT_EQ(slow.call("query_hosting_pr_details",
                      {{"repository", "o/r"}, {"number", 7}, {"headSha", kPullRequestHead}}),
            std::unexpected(std::string("GitHub pull request request timed out.")));
  EXPECT_EQ(testing::verdict(slow.observation("gh_pr_details")),
            std::pair(CapabilityStatus::Unverified, kDetailsUnverified));
}

}  // namespace
}  // namespace quorvanta::hosting
