// Merged pull requests through the command the window calls, with a stand-in
// `gh` that answers each GraphQL query by the cursor it carries.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosting/hosting_harness.hpp"
#include "support/temp_directory.hpp"

namespace quorvanta::hosting {
namespace {

using tool_compatibility::CapabilityStatus;

using testing::kAnyGraphqlQuery;
const std::string kSince = "2024-03-01T00:00:00Z";
const std::string kUntil = "2024-03-31T23:59:59Z";

std::string head_of(std::uint64_t number) { return fmt::format("{:040x}", number); }

Json merged_node(std::uint64_t number) {
  return {{"number", number},
          {"url", "https://github.com/o/r/pull/" + std::to_string(number)},
          {"title", "Change " + std::to_string(number)},
          {"merged", true},
          {"mergedAt", "2024-03-02T00:00:00Z"},
          {"createdAt", "2024-03-01T00:00:00Z"},
          {"headRefName", "topic-" + std::to_string(number)},
          {"headRefOid", head_of(number)},
          {"baseRefName", "main"},
          {"headRepository", {{"nameWithOwner", "fork/r"}}},
          {"author", {{"login", "octocat"}}},
          {"mergeCommit", {{"oid", std::string(40, 'c')}}},
          {"commits", {{"nodes", Json::array({Json{{"commit", {{"oid", head_of(number)}}}}})}}}};
}

Json nodes_from(std::uint64_t first, std::uint64_t count) {
  Json nodes = Json::array();
  for (std::uint64_t n = first; n < first + count; ++n) nodes.push_back(merged_node(n));
  return nodes;
}

Json page_info(const std::optional<std::string>& next) {
  Json info = {{"hasNextPage", next.has_value()}};
  info["endCursor"] = next ? Json(*next) : Json(nullptr);
  return info;
}

Json repository_page(Json nodes, const std::optional<std::string>& next,
                     const std::string& name = "O/R") {
  return {{"data",
           {{"repository",
             {{"nameWithOwner", name},
              {"pullRequests", {{"nodes", std::move(nodes)}, {"pageInfo", page_info(next)}}}}}}}};
}

Json search_page(Json nodes, const std::optional<std::string>& next) {
  for (auto& node : nodes) node["repository"] = {{"nameWithOwner", "o/r"}};
  return {{"data", {{"search", {{"nodes", std::move(nodes)}, {"pageInfo", page_info(next)}}}}}};
}

class MergedPullRequests : public ::testing::Test {
 protected:
  // The answer to the query whose `after:` is the literal (`null` or "\"c1\"").
  void serve(const std::string& after, const Json& answer) {
    const auto name = "after." + std::to_string(served_++);
    testing::write_file(harness_.gh.directory() / name, answer.dump());
    harness_.gh.script_matching("*'after: " + after + "'*", "cat \"$D/" + name + "\"");
  }
  commands::Answer markers() { return harness_.call("query_merged_pull_requests", {{"repository", "o/r"}}); }
  commands::Answer updates(Json cursor = nullptr) {
    return harness_.call("query_merged_pull_requests", {{"repository", "o/r"},
                                                        {"since", kSince},
                                                        {"until", kUntil},
                                                        {"cursor", std::move(cursor)}});
  }
  std::vector<std::string> queries() const {
    std::vector<std::string> sent;
    for (const auto& call : harness_.gh.calls()) sent.push_back(call.back());
    return sent;
  }

  testing::HostingHarness harness_;
  int served_ = 0;
};

TEST_F(MergedPullRequests, MarkersReadUpToThreePagesInOneCall) {
  serve("null", repository_page(nodes_from(1, 100), "c1"));
  serve("\"c1\"", repository_page(nodes_from(101, 50), std::nullopt));
  const auto answer = markers();
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["pullRequests"].size(), 150U);
  EXPECT_EQ((*answer)["complete"], true);
  EXPECT_EQ((*answer)["nextCursor"], nullptr);
  EXPECT_EQ((*answer)["recordsComplete"], true);
  const Json expected_row = {
      {"provider", "github"},
      {"number", 150},
      {"title", "Change 150"},
      {"state", "merged"},
      {"draft", false},
      {"author", "octocat"},
      {"branch", "topic-150"},
      {"targetBranchName", "main"},
      {"headSha", head_of(150)},
      {"createdAt", "2024-03-01T00:00:00Z"},
      {"url", "https://github.com/o/r/pull/150"},
      {"merged",
       {{"sha", std::string(40, 'c')},
        {"mergedAt", "2024-03-02T00:00:00Z"},
        {"sourceRepository", "fork/r"},
        {"repository", "o/r"}}}};
  EXPECT_EQ((*answer)["pullRequests"][149].dump(), expected_row.dump());
  const auto sent = queries();
  ASSERT_EQ(sent.size(), 2U);
  EXPECT_EQ(sent[0],
            "query=query { repository(owner: \"o\", name: \"r\") { nameWithOwner "
            "pullRequests(states: MERGED, first: 100, after: null, orderBy: { field: UPDATED_AT, "
            "direction: DESC }) { nodes { number url title merged mergedAt createdAt headRefName "
            "headRefOid baseRefName headRepository { nameWithOwner } author { login } mergeCommit "
            "{ oid } commits(last: 1) { nodes { commit { oid } } } } pageInfo { hasNextPage "
            "endCursor } } } }");
  EXPECT_EQ(testing::verdict(harness_.observation("gh_merged_pr_markers_graphql")),
            std::pair(CapabilityStatus::Supported,
                      std::string("Merged pull request identities, source revisions, merge "
                                  "commits, and pagination passed validation.")));
}

TEST_F(MergedPullRequests, AFourthPageIsNeverAskedFor) {
  serve("null", repository_page(nodes_from(1, 100), "c1"));
  serve("\"c1\"", repository_page(nodes_from(101, 100), "c2"));
  serve("\"c2\"", repository_page(nodes_from(201, 100), "c3"));
  serve("\"c3\"", repository_page(nodes_from(301, 50), std::nullopt));
  const auto answer = markers();
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["pullRequests"].size(), 300U);
  EXPECT_EQ((*answer)["complete"], false);
  EXPECT_EQ((*answer)["nextCursor"], nullptr);
  EXPECT_EQ((*answer)["recordsComplete"], true);
  EXPECT_EQ(queries().size(), 3U);
}

TEST_F(MergedPullRequests, UntrustedRowsAreLeftOutAndIdsLowerCased) {
  Json nodes = nodes_from(1, 5);
  nodes[0]["commits"]["nodes"][0]["commit"]["oid"] = head_of(99);  // pushed after the merge
  nodes[1]["mergeCommit"] = nullptr;
  nodes[2]["commits"]["nodes"] = Json::array();
  nodes[3]["headRefOid"] = "ABCDEF" + std::string(34, 'A');
  nodes[3]["commits"]["nodes"][0]["commit"]["oid"] = "abcdef" + std::string(34, 'a');
  nodes[3]["mergeCommit"]["oid"] = std::string(64, 'F');
  nodes[4]["author"] = nullptr;
  nodes[4]["headRepository"] = nullptr;
  serve("null", repository_page(nodes, std::nullopt));
  const auto answer = markers();
  ASSERT_TRUE(answer) << answer.error();
  const auto& rows = (*answer)["pullRequests"];
  ASSERT_EQ(rows.size(), 2U);
  EXPECT_EQ(rows[0]["number"], 4);
  EXPECT_EQ(rows[0]["headSha"], "abcdef" + std::string(34, 'a'));
  EXPECT_EQ(rows[0]["merged"]["sha"], std::string(64, 'f'));
  EXPECT_EQ(rows[1]["author"], "Deleted user");
  EXPECT_EQ(rows[1]["merged"]["sourceRepository"], nullptr);
  EXPECT_EQ((*answer)["recordsComplete"], false);
  EXPECT_EQ((*answer)["complete"], false);
}

TEST_F(MergedPullRequests, UpdateSearchPagesWithTheInterfacesCursor) {
  serve("null", search_page(nodes_from(1, 50), "u1"));
  const auto first = updates();
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ((*first)["pullRequests"].size(), 50U);
  EXPECT_EQ((*first)["nextCursor"], "u1");
  EXPECT_EQ((*first)["complete"], false);
  EXPECT_EQ((*first)["recordsComplete"], true);
  EXPECT_EQ(queries()[0],
            "query=query { search(query: \"repo:o/r is:pr is:merged "
            "merged:2024-03-01T00:00:00Z..2024-03-31T23:59:59Z sort:created-asc\", type: ISSUE, "
            "first: 50, after: null) { nodes { ... on PullRequest { repository { nameWithOwner } "
            "number url title merged mergedAt createdAt headRefName headRefOid baseRefName "
            "headRepository { nameWithOwner } author { login } mergeCommit { oid } commits(last: "
            "1) { nodes { commit { oid } } } } } pageInfo { hasNextPage endCursor } } }");

  serve("\"u1\"", search_page(nodes_from(51, 3), std::nullopt));
  const auto last = updates("u1");
  ASSERT_TRUE(last) << last.error();
  EXPECT_EQ((*last)["pullRequests"].size(), 3U);
  EXPECT_EQ((*last)["nextCursor"], nullptr);
  EXPECT_EQ((*last)["complete"], true);
  EXPECT_EQ(testing::verdict(harness_.observation("gh_merged_pr_updates_graphql")).first,
            CapabilityStatus::Supported);
}

TEST_F(MergedPullRequests, AnswersThatCannotBeTrustedFail) {
  Json other_repository = search_page(nodes_from(1, 2), std::nullopt);
  other_repository["data"]["search"]["nodes"][1]["repository"]["nameWithOwner"] = "o/other";
  Json empty_cursor = search_page(nodes_from(1, 1), std::nullopt);
  empty_cursor["data"]["search"]["pageInfo"] = {{"hasNextPage", true}, {"endCursor", ""}};
  Json unmerged = nodes_from(1, 1);
  unmerged[0]["merged"] = false;
  Json short_id = nodes_from(1, 1);
  short_id[0]["headRefOid"] = std::string(39, 'a');
  Json bad_fork = nodes_from(1, 1);
  bad_fork[0]["headRepository"]["nameWithOwner"] = "not a slug";
  Json foreign_url = nodes_from(1, 1);
  foreign_url[0]["url"] = "https://github.com/o/r/pull/2";
  struct Case {
    std::string what;
    Json answer;
    bool update_search;
    std::string message;
  };
  const Case cases[] = {
      {"51 search nodes", search_page(nodes_from(1, 51), std::nullopt), true,
       "GitHub returned an unexpected merged-PR update page size."},
      {"a node of another repository", other_repository, true,
       "GitHub returned an unexpected update repository identity."},
      {"an empty next cursor", empty_cursor, true, "GitHub returned an unexpected empty cursor."},
      {"the cursor asked with", search_page(nodes_from(1, 1), "u1"), true,
       "GitHub returned an unexpected repeated update cursor."},
      {"another repository", repository_page(nodes_from(1, 1), std::nullopt, "o/other"), false,
       "GitHub returned an unexpected repository identity."},
      {"an open pull request", repository_page(unmerged, std::nullopt), false,
       "GitHub returned an unexpected unmerged pull request."},
      {"a 39-digit id", repository_page(short_id, std::nullopt), false,
       "GitHub returned an unexpected merged pull request commit ID."},
      {"a fork that is no slug", repository_page(bad_fork, std::nullopt), false,
       "Unsupported GitHub repository mapping."},
      {"another pull request's address", repository_page(foreign_url, std::nullopt), false,
       "GitHub returned an unexpected merged pull request URL."},
      {"no search", Json{{"data", Json::object()}}, true, "GitHub was missing merged-PR search data."},
  };
  for (const auto& c : cases) {
    testing::HostingHarness harness;
    testing::write_file(harness.gh.directory() / "answer.json", c.answer.dump());
    harness.gh.script_matching(kAnyGraphqlQuery, "cat \"$D/answer.json\"");
    Json arguments = {{"repository", "o/r"}};
    if (c.update_search) arguments.update(Json{{"since", kSince}, {"until", kUntil}, {"cursor", "u1"}});
    EXPECT_EQ(harness.call("query_merged_pull_requests", arguments), std::unexpected(c.message))
        << c.what;
    const auto id = c.update_search ? "gh_merged_pr_updates_graphql" : "gh_merged_pr_markers_graphql";
    const bool unsupported = c.message.find("unexpected") != std::string::npos ||
                             c.message.find("missing") != std::string::npos;
    EXPECT_EQ(testing::verdict(harness.observation(id)),
              std::pair(unsupported ? CapabilityStatus::Unsupported : CapabilityStatus::Unverified,
                        c.message))
        << c.what;
  }
}

TEST_F(MergedPullRequests, ARepeatedMarkerCursorAndATimeOutFail) {
  serve("null", repository_page(nodes_from(1, 100), "c1"));
  serve("\"c1\"", repository_page(nodes_from(101, 100), "c1"));
  EXPECT_EQ(markers(), std::unexpected(std::string("GitHub returned an unexpected repeated cursor.")));

  hosting::GhRunLimits limits;
  limits.merged_prs_deadline = std::chrono::milliseconds(300);
  testing::HostingHarness slow(limits);
  slow.gh.script_matching(kAnyGraphqlQuery, "exec sleep 5");
  const std::string timed_out = "GitHub pull request request timed out.";
  EXPECT_EQ(slow.call("query_merged_pull_requests", {{"repository", "o/r"}}),
            std::unexpected(timed_out));
  EXPECT_EQ(testing::verdict(slow.observation("gh_merged_pr_markers_graphql")),
            std::pair(CapabilityStatus::Unverified, timed_out));
}

}  // namespace
}  // namespace quorvanta::hosting
