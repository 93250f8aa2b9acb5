// The inbox's GraphQL document, its cursor text and the reader of the
// viewer's memberships.

#include "hosting/inbox_query.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosting/inbox_cursor.hpp"

namespace quorvanta::hosting {
namespace {

// The selection every role search carries, as GitHub's schema names it.
constexpr std::string_view kSelection =
    R"() { nodes { ... on PullRequest { number title bodyText url state isDraft closingIssuesReferences(first: 1, excludeUserLinked: false) { totalCount } createdAt updatedAt closedAt additions deletions author { login } repository { nameWithOwner } statusCheckRollup { state } mergeable baseRefName headRefOid reviewDecision reviews(last: 1, states: [APPROVED, CHANGES_REQUESTED, COMMENTED]) { nodes { submittedAt state commit { oid } } } latestOpinionatedReviews(first: 100) { nodes { state author { login } } pageInfo { hasNextPage } } latestReviews(first: 100) { nodes { state author { login } } pageInfo { hasNextPage } } reviewRequests(first: 100) { nodes { requestedReviewer { __typename ... on User { login } ... on Bot { login } ... on Team { slug } } } pageInfo { hasNextPage } } labels(first: 100) { nodes { name color } } assignees(first: 100) { nodes { login } } } } pageInfo { hasNextPage endCursor } })";

constexpr std::string_view kViewer =
    "viewer { login organizations(first: 100) { nodes { login } pageInfo { hasNextPage } } }";

std::string search_piece(std::string_view alias, std::string_view query, int size = 100,
                         std::string_view after = "null") {
  return std::string(alias) + ": search(query: \"" + std::string(query) +
         "\", type: ISSUE, first: " + std::to_string(size) + ", after: " + std::string(after) +
         std::string(kSelection);
}

std::string document(const std::vector<std::string>& searches) {
  std::string text = "query { " + std::string(kViewer);
  for (const auto& search : searches) text += " " + search;
  return text + " }";
}

const std::optional<std::string> kNone;

TEST(InboxQuery, PersonalFirstPageHoldsTheViewerAndFourSearches) {
  const auto built = build_inbox_query({}, kNone, kNone, false, kNone, {});
  EXPECT_EQ(
      built,
      document({search_piece("authored", "is:pr is:open author:@me sort:updated-desc"),
                search_piece("assigned", "is:pr is:open assignee:@me sort:updated-desc"),
                search_piece("review", "is:pr is:open user-review-requested:@me sort:updated-desc"),
                search_piece("involved", "is:pr is:open involves:@me sort:updated-desc")}));
}

TEST(InboxQuery, ScopesDoneRolesWordsAndAuthors) {
  InboxSearchCursor half_done;
  half_done.authored = {std::nullopt, true};
  half_done.review = {std::nullopt, true};
  half_done.assigned = {"Y3Vyc29y\"x", false};
  struct Case {
    const char* name;
    std::string built;
    std::string expected;
  };
  const std::string org = "octo-org";
  const Case cases[] = {
      {"organization", build_inbox_query({}, org, kNone, true, kNone, {}),
       document({search_piece("all", "is:pr is:closed org:octo-org sort:updated-desc", 25)})},
      {"repository", build_inbox_query({}, org, std::string("octo.repo_2"), false, kNone, {}),
       document(
           {search_piece("all", "is:pr is:open repo:octo-org/octo.repo_2 sort:updated-desc", 25)})},
      {"done roles left out, cursor written as a literal",
       build_inbox_query(half_done, kNone, kNone, false, kNone, {}),
       document({search_piece("assigned", "is:pr is:open assignee:@me sort:updated-desc", 100,
                              "\"Y3Vyc29y\\\"x\""),
                 search_piece("involved", "is:pr is:open involves:@me sort:updated-desc")})},
      {"every role done",
       build_inbox_query({{std::nullopt, true},
                          {std::nullopt, true},
                          {std::nullopt, true},
                          {std::nullopt, true},
                          {}},
                         kNone, kNone, false, kNone, {}),
       document({})},
      {"word and authors, me rewritten in any case, non-ASCII written raw",
       build_inbox_query({}, org, kNone, false, std::string("naïve"),
                         {"author:Me", "-author:ME", "author:meg"}),
       document(
           {search_piece("all",
                         "is:pr is:open org:octo-org naïve in:title,body author:@me -author:@me "
                         "author:meg sort:updated-desc",
                         25)})},
  };
  for (const auto& c : cases) EXPECT_EQ(c.built, c.expected) << c.name;
}

TEST(InboxCursor, TextRoundTripsAndTheReaderIsStrict) {
  const InboxSearchCursor initial;
  EXPECT_EQ(write_cursor_text(initial),
            R"({"authored":{"after":null,"done":false},"assigned":{"after":null,"done":false},)"
            R"("review":{"after":null,"done":false},"involved":{"after":null,"done":false},)"
            R"("all":{"after":null,"done":false}})");
  InboxSearchCursor moved;
  moved.authored = {std::nullopt, true};
  moved.involved = {"abc", false};
  EXPECT_EQ(read_cursor_text(write_cursor_text(moved)), moved);

  const std::string personal =
      R"("authored":{"done":true},"assigned":{"after":"x","done":false},"review":{"done":false,"after":null},"involved":{"done":false})";
  InboxSearchCursor expected;
  expected.authored.done = true;
  expected.assigned.after = "x";
  EXPECT_EQ(read_cursor_text("{" + personal + "}"), expected)
      << "missing all and after are initial";

  const std::vector<std::string> refusals = {
      "{" + personal + R"(,"extra":{"done":false}})",
      R"({"assigned":{"done":false},"review":{"done":false},"involved":{"done":false}})",
      "{" + personal + R"(,"review":{"done":false}})",
      "{" + personal + R"(,"all":{"done":false,"page":1}})",
      "{" + personal + R"(,"all":{"after":null}})",
      "{" + personal + R"(,"all":{"after":3,"done":false}})",
      "",
      "[]",
  };
  for (const auto& refused : refusals) {
    EXPECT_EQ(read_cursor_text(refused), std::nullopt) << refused;
  }
}

Json viewer_answer(Json organizations) {
  return {
      {"data", {{"viewer", {{"login", "octocat"}, {"organizations", std::move(organizations)}}}}}};
}

TEST(InboxViewer, MembershipsAreReadCompletelyOrRefused) {
  Json hundred = Json::array();
  for (int i = 0; i < 100; ++i) hundred.push_back({{"login", "org-" + std::to_string(i)}});
  const auto full = parse_viewer_organizations(
      viewer_answer({{"nodes", hundred}, {"pageInfo", {{"hasNextPage", false}}}}));
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(full->viewer, "octocat");
  EXPECT_EQ(full->organizations.size(), 100U);
  EXPECT_EQ(full->organizations[99], "org-99");

  const auto odd = parse_viewer_organizations(
      viewer_answer({{"nodes", {{{"login", "a.b_c"}}}}, {"pageInfo", {{"hasNextPage", false}}}}));
  ASSERT_TRUE(odd) << odd.error();
  EXPECT_EQ(odd->organizations, std::vector<std::string>{"a.b_c"});

  struct Case {
    Json answer;
    std::string message;
  };
  const Case cases[] = {
      {Json::object(), "GitHub GraphQL response was missing data."},
      {{{"data", {{"viewer", {{"login", 7}}}}}}, "GitHub response was missing viewer login."},
      {{{"data", {{"viewer", {{"login", "octo_cat"}}}}}},
       "GitHub returned an unsupported viewer login."},
      {{{"data", {{"viewer", {{"login", "octocat"}}}}}},
       "GitHub response was missing viewer organizations."},
      {viewer_answer({{"nodes", hundred}, {"pageInfo", {{"hasNextPage", true}}}}),
       "GitHub returned more than 100 organization memberships; inbox scope could not be "
       "verified."},
      {viewer_answer({{"nodes", "none"}}), "GitHub response was missing organization nodes."},
      {viewer_answer({{"nodes", {{{"name", "x"}}}}}), "GitHub organization was missing login."},
      {viewer_answer({{"nodes", {{{"login", "my org"}}}}}),
       "GitHub returned an unsupported organization name."},
      {viewer_answer({{"nodes", {{{"login", ""}}}}}),
       "GitHub returned an unsupported organization name."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_viewer_organizations(c.answer), std::unexpected(c.message)) << c.answer.dump();
  }
}

}  // namespace
}  // namespace quorvanta::hosting
