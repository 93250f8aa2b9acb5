// Branch comparisons and linked issues of pull requests through the commands
// the window calls, with a stand-in `gh` answering the GraphQL query from a
// file the test writes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosting/hosting_harness.hpp"
#include "support/temp_directory.hpp"

namespace quorvanta::hosting {
namespace {

using tool_compatibility::CapabilityStatus;

using testing::kAnyGraphqlQuery;
const std::string kComparedHead(40, 'a');

Json request(const std::string& repository = "o/r", std::uint64_t number = 1,
             const std::string& base = "main", const std::string& head = kComparedHead) {
  return {{"repository", repository}, {"number", number}, {"baseRefName", base}, {"headSha", head}};
}

Json threads(Json nodes, bool more = false) {
  return {{"reviewThreads", {{"nodes", std::move(nodes)}, {"pageInfo", {{"hasNextPage", more}}}}}};
}

Json thread(bool resolved, std::uint64_t comments) {
  return {{"isResolved", resolved}, {"comments", {{"totalCount", comments}}}};
}

Json part(Json behind, Json pull) {
  Json value = {{"ref", {{"compare", {{"behindBy", std::move(behind)}}}}}};
  value["pullRequest"] = std::move(pull);
  return value;
}

class Answered : public ::testing::Test {
 protected:
  void SetUp() override { harness_.gh.script_matching(kAnyGraphqlQuery, "cat \"$D/answer.json\""); }
  commands::Answer ask(std::string_view command, const Json& answer, Json arguments) {
    testing::write_file(harness_.gh.directory() / "answer.json", answer.dump());
    return harness_.call(command, std::move(arguments));
  }
  testing::HostingHarness harness_;
};

using PullRequestComparisons = Answered;
using LinkedIssues = Answered;

TEST_F(PullRequestComparisons, RequestsAreCheckedBeforeAnyRun) {
  const auto compare = [&](Json requests) {
    return harness_.call("query_hosting_pr_comparisons", {{"requests", std::move(requests)}});
  };
  Json twenty_six = Json::array({request("bad")});
  for (int i = 0; i < 25; ++i) twenty_six.push_back(request());
  EXPECT_EQ(compare(twenty_six),
            std::unexpected(std::string("Too many pull request comparisons requested.")));
  EXPECT_EQ(compare(Json::array()), Json::array());
  const std::string branch = "Unsupported pull request target branch.";
  const std::string head = "Unsupported pull request head commit.";
  struct Case {
    Json request;
    std::string message;
  };
  const Case cases[] = {
      {request("o/r/x"), "Unsupported GitHub repository mapping."},
      {request("o/r", 1, ""), branch},
      {request("o/r", 1, std::string(256, 'b')), branch},
      {request("o/r", 1, "ma\tin"), branch},
      {request("o/r", 1, "-main"), branch},
      {request("o/r", 1, "../main"), branch},
      {request("o/r", 1, "main", std::string(39, 'a')), head},
      {request("o/r", 1, "main", std::string(41, 'a')), head},
      {request("o/r", 1, "main", std::string(63, 'a')), head},
      {request("o/r", 1, "main", std::string(39, 'a') + "g"), head},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compare(Json::array({request(), c.request, request("o/r", 1, "")})),
              std::unexpected(c.message))
        << c.request.dump().substr(0, 100);
  }
  EXPECT_TRUE(harness_.gh.calls().empty());
  EXPECT_FALSE(harness_.observation("gh_pr_comparison_graphql"));

  // The longest target, an upper-case head, a positional record and an extra key pass.
  Json passing = Json::array({request("o/r", 0, std::string(255, 'b'), std::string(40, 'A')),
                              Json{"o/r", 2, "main", std::string(64, 'f')}});
  passing[0]["ignored"] = true;
  const Json answer = {{"data", {{"pr0", nullptr}, {"pr1", nullptr}}}};
  const auto rows = ask("query_hosting_pr_comparisons", answer, {{"requests", passing}});
  ASSERT_TRUE(rows) << rows.error();
  EXPECT_EQ(rows->size(), 2U);
  const auto missing_field = compare(Json::array({Json{{"repository", "o/r"}, {"number", 1}}}));
  ASSERT_FALSE(missing_field);
  EXPECT_EQ(missing_field.error(),
            "invalid args `requests` for command `query_hosting_pr_comparisons`: item 0: missing "
            "field `baseRefName`");
}

TEST_F(PullRequestComparisons, EachRowComesFromItsOwnPart) {
  const Json requests = Json::array(
      {request("o/r", 5), request("other/lib", 9, "develop"), request("o/r", 6), request("o/r", 7)});
  const Json answer = {
      {"data",
       {{"pr0", part(4, threads(Json::array({thread(true, 5), thread(false, 2), thread(false, 3)})))},
        {"pr1", {{"ref", nullptr}, {"pullRequest", threads(Json::array())}}},
        {"pr2", nullptr},
        {"pr3", part(0, threads(Json::array({thread(true, 1)}), true))}}}};
  const auto rows = ask("query_hosting_pr_comparisons", answer, {{"requests", requests}});
  ASSERT_TRUE(rows) << rows.error();
  const auto row = [](const char* repository, int number, Json behind, Json unresolved) {
    return Json{{"repository", repository},
                {"number", number},
                {"behindBy", std::move(behind)},
                {"unresolvedCommentCount", std::move(unresolved)}};
  };
  EXPECT_EQ(rows->dump(), Json::array({row("o/r", 5, 4, 5), row("other/lib", 9, nullptr, 0),
                                       row("o/r", 6, nullptr, nullptr),
                                       row("o/r", 7, 0, nullptr)})
                              .dump());
  const auto calls = harness_.gh.calls();
  ASSERT_EQ(calls.size(), 1U);
  EXPECT_NE(calls[0].back().find(
                "query=query { pr0: repository(owner: \"o\", name: \"r\") { ref(qualifiedName: "
                "\"refs/heads/main\") { compare(headRef: \"" +
                kComparedHead +
                "\") { behindBy } } pullRequest(number: 5) { reviewThreads(first: 100) { nodes { "
                "isResolved comments { totalCount } } pageInfo { hasNextPage } } } } pr1: "
                "repository(owner: \"other\", name: \"lib\")"),
            std::string::npos)
      << calls[0].back();
  EXPECT_TRUE(calls[0].back().ends_with("} } } } }"));
  EXPECT_EQ(testing::verdict(harness_.observation("gh_pr_comparison_graphql")).first,
            CapabilityStatus::Supported);
}

TEST_F(PullRequestComparisons, OneUnreadablePartFailsThemAll) {
  const Json two = Json::array({request("o/r", 1), request("o/r", 2)});
  Json no_count = thread(false, 1);
  no_count["comments"] = Json::object();
  Json resolved_no_count = thread(true, 1);
  resolved_no_count["comments"] = Json::object();
  struct Case {
    Json data;
    std::string message;
  };
  const Case cases[] = {
      {{{"pr0", part(1, threads(Json::array()))}}, "GitHub comparison response was missing repository data."},
      {{{"pr0", part(nullptr, threads(Json::array()))}, {"pr1", nullptr}},
       "GitHub comparison returned an unexpected behind count."},
      {{{"pr0", part(1, threads(Json::array({no_count})))}, {"pr1", nullptr}},
       "GitHub review thread was missing comment count."},
      {{{"pr0", part(1, threads(Json::array({resolved_no_count})))}, {"pr1", nullptr}}, ""},
      {{{"pr0", part(1, threads(Json::array({thread(false, UINT64_MAX), thread(false, 1)})))},
        {"pr1", nullptr}},
       "GitHub unresolved comment count exceeded the supported range."},
  };
  for (const auto& c : cases) {
    const auto rows = ask("query_hosting_pr_comparisons", {{"data", c.data}}, {{"requests", two}});
    auto status = CapabilityStatus::Supported;
    if (c.message.empty()) {
      EXPECT_TRUE(rows) << c.data.dump();
    } else {
      EXPECT_EQ(rows, std::unexpected(c.message)) << c.data.dump();
      const bool shape = c.message.find("missing") != std::string::npos ||
                         c.message.find("unexpected") != std::string::npos;
      status = shape ? CapabilityStatus::Unsupported : CapabilityStatus::Unverified;
    }
    EXPECT_EQ(testing::verdict(harness_.observation("gh_pr_comparison_graphql")).first, status)
        << c.message;
  }
}

Json issue(const std::string& repository, std::uint64_t number, const std::string& state = "OPEN") {
  return {{"number", number},
          {"title", "Issue " + std::to_string(number)},
          {"state", state},
          {"url", "https://github.com/" + repository + "/issues/" + std::to_string(number)},
          {"repository", {{"nameWithOwner", repository}}}};
}

Json closing(Json nodes, bool more = false) {
  return {{"data",
           {{"repository",
             {{"pullRequest",
               {{"closingIssuesReferences",
                 {{"nodes", std::move(nodes)}, {"pageInfo", {{"hasNextPage", more}}}}}}}}}}}};
}

TEST_F(LinkedIssues, TicketsAreKeyedByTheirOwnRepository) {
  const Json arguments = {{"repository", "o/r"}, {"number", 7}};
  EXPECT_EQ(ask("query_hosting_linked_tickets", closing(Json::array()), arguments),
            Json({{"tickets", Json::array()}, {"complete", true}}));
  EXPECT_EQ(harness_.gh.calls()[0].back(),
            "query=query { repository(owner: \"o\", name: \"r\") { pullRequest(number: 7) { "
            "closingIssuesReferences(first: 25, excludeUserLinked: false) { nodes { number title "
            "state url repository { nameWithOwner } } pageInfo { hasNextPage } } } } }");

  Json first_page = Json::array();
  for (std::uint64_t n = 1; n <= 25; ++n) first_page.push_back(issue("o/r", n));
  first_page[1] = issue("otherorg/tools", 7, "CLOSED");
  const auto tickets = ask("query_hosting_linked_tickets", closing(first_page, true), arguments);
  ASSERT_TRUE(tickets) << tickets.error();
  EXPECT_EQ((*tickets)["tickets"].size(), 25U);
  EXPECT_EQ((*tickets)["complete"], false);
  EXPECT_EQ((*tickets)["tickets"][1].dump(),
            Json({{"provider", "github"},
                  {"key", "otherorg/tools#7"},
                  {"title", "Issue 7"},
                  {"state", "CLOSED"},
                  {"url", "https://github.com/otherorg/tools/issues/7"}})
                .dump());

  for (const std::string number : {"0", "2147483648"}) {
    EXPECT_EQ(harness_.call("query_hosting_linked_tickets",
                            {{"repository", "o/r"}, {"number", std::stoull(number)}}),
              std::unexpected(std::string("Unsupported pull request number.")));
  }
}

TEST_F(LinkedIssues, AnIssueThatIsNotWhatItClaimsFails) {
  const Json arguments = {{"repository", "o/r"}, {"number", 7}};
  Json other_case = issue("o/r", 3);
  other_case["url"] = "https://github.com/O/r/issues/3";
  struct Case {
    Json answer;
    std::string message;
  };
  const Case cases[] = {
      {closing(Json::array({other_case})), "GitHub returned unexpected linked issue identity."},
      {closing(Json::array({issue("o/r", 3, "closed")})),
       "GitHub returned unexpected linked issue state."},
      {Json{{"data", {{"repository", {{"pullRequest", nullptr}}}}}},
       "GitHub response was missing linked issues."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ask("query_hosting_linked_tickets", c.answer, arguments), std::unexpected(c.message));
    EXPECT_EQ(testing::verdict(harness_.observation("gh_pr_linked_issues")).first,
              CapabilityStatus::Unsupported);
  }
}

}  // namespace
}  // namespace quorvanta::hosting
