// The pull-request inbox through the command the window calls, with a
// stand-in `gh` that keeps the GraphQL document it received and answers by
// the role searches that document holds.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosting/hosting_harness.hpp"
#include "hosting/inbox_cursor.hpp"
#include "hosting/inbox_fixtures.hpp"
#include "hosting/inbox_page.hpp"
#include "tool_configuration/tool_configuration.hpp"
#include "support/process_scopes.hpp"

namespace quorvanta::hosting {
namespace {

using namespace testing::github;
using tool_compatibility::CapabilityStatus;

using testing::kAnyGraphqlQuery;
const std::string kSupported = "GitHub pull request fields passed validation.";
// Recorded with Unsupported when `gh` answered but a field did not have the expected form.
// kUnverified below is for requests that gave no usable result.
const std::string kUnexpectedShape = "GitHub returned an unexpected pull request response shape.";
const std::string kUnverified =
    "Pull request request could not be verified; check sign-in, access, network, or rate limits.";

// An empty end_cursor becomes null, with the key still present. Together with `more` set to true
// this gives the contradictory page that AnyFaultFailsTheWholePage expects to be refused.
Json search(Json nodes, bool more, const std::string& end_cursor = "") {
  Json page_info = {{"hasNextPage", more}};
  page_info["endCursor"] = end_cursor.empty() ? Json(nullptr) : Json(end_cursor);
  return {{"nodes", std::move(nodes)}, {"pageInfo", std::move(page_info)}};
}

// Places each search beside the viewer under its alias, as the GraphQL document asks for them. The
// default organizations are the viewer's memberships, which decide the rows kept in the personal
// inbox.
Json answer(Json searches,
            Json organizations = {{{"login", "octo-org"}}, {{"login", "Second.Org"}}}) {
  Json data = {{"viewer",
                {{"login", "octocat"},
                 {"organizations",
                  {{"nodes", std::move(organizations)}, {"pageInfo", {{"hasNextPage", false}}}}}}}};
  for (auto& [alias, value] : searches.items()) data[alias] = value;
  return {{"data", std::move(data)}};
}

// Has no organization, repository or search key, which makes it the personal inbox. Tests add
// those keys with update().
Json personal_arguments(Json after = nullptr) {
  return {{"after", std::move(after)}, {"closed", false}, {"authors", Json::array()}};
}

// The query each call sent.
std::vector<std::string> queries(const testing::GhStandIn& gh) {
  // The GraphQL document is the last argument of the `gh` call.
  std::vector<std::string> sent;
  for (const auto& call : gh.calls()) sent.push_back(call.back());
  return sent;
}

TEST(PullRequestInbox, ChecksRunInOrderBeforeAnyGhRun) {
  testing::HostingHarness harness;
  const std::string cursor_text = "Unsupported GitHub pagination cursor.";
  const std::string organization_text = "Unsupported GitHub organization.";
  const std::string search_text = "Unsupported GitHub pull request search term.";
  const std::string author_text = "Unsupported GitHub author filter.";
  const std::string repository_text = "Unsupported GitHub repository name.";
  // The entries are valid filters, so their number is the fault and not their form.
  std::vector<std::string> eleven(11, "author:octocat");
  struct Case {
    Json changes;
    std::string message;
  };
  // Several cases sit one step beyond a value that passes below: a cursor of 2,049 bytes against
  // 2,048, and an author of 40 letters against 39. U+0085 is a control character outside ASCII,
  // two bytes in UTF-8, so looking for bytes below 0x20 would not find it.
  const Case cases[] = {
      {{{"after", std::string(2049, 'a')}}, cursor_text},
      {{{"after", "a\tb"}}, cursor_text},
      {{{"after", "a\u0085b"}}, cursor_text},
      {{{"organization", "my_org"}}, organization_text},
      {{{"organization", "my.org"}}, organization_text},
      {{{"organization", ""}}, organization_text},
      {{{"organization", std::string(101, 'o')}}, organization_text},
      {{{"search", "two words"}}, search_text},
      {{{"search", "a+b"}}, search_text},
      {{{"search", ""}}, search_text},
      {{{"search", std::string(129, 's')}}, search_text},
      {{{"authors", eleven}}, "Too many GitHub author filters."},
      {{{"authors", {"author:octo_cat"}}}, author_text},
      {{{"authors", {"author:"}}}, author_text},
      {{{"authors", {"Author:octocat"}}}, author_text},
      {{{"authors", {"author:" + std::string(40, 'x')}}}, author_text},
      {{{"authors", {"author:@octocat"}}}, author_text},
      {{{"organization", "octo-org"}, {"repository", "octocat/repo"}}, repository_text},
      {{{"organization", "octo-org"}, {"repository", ".."}}, repository_text},
      {{{"organization", "octo-org"}, {"repository", "."}}, repository_text},
      {{{"organization", "-octo"}}, organization_text},
      {{{"repository", "octo.repo_2"}}, "Repository pull requests need an organization."},
      // The first fault in step order wins.
      {{{"after", std::string(2049, 'a')}, {"organization", "my_org"}}, cursor_text},
      {{{"organization", "my_org"}, {"repository", "a/b"}}, organization_text},
  };
  for (const auto& c : cases) {
    Json arguments = personal_arguments();
    arguments.update(c.changes);
    EXPECT_EQ(harness.call("query_hosting_pull_requests", arguments), std::unexpected(c.message))
        << c.changes.dump();
  }
  EXPECT_TRUE(harness.gh.calls().empty());
  // Neither the personal nor the repository search has an observation yet, because the refused
  // calls never got as far as `gh`.
  EXPECT_FALSE(harness.observation("gh_global_pr_search_graphql"));
  EXPECT_FALSE(harness.observation("gh_repository_pr_search_graphql"));

  // What passes the checks: the job decides about the cursor, the rest reach `gh`.
  Json empty_searches = Json::object();
  // Holds the four personal searches and "all", the one used for an organization, so a single
  // answer suits either scope.
  for (const char* alias : {"authored", "assigned", "review", "involved", "all"}) {
    empty_searches[alias] = search(Json::array(), false);
  }
  // The JSON stands between single quotes in a shell command, so it must not contain a single
  // quote itself.
  harness.gh.script_matching(kAnyGraphqlQuery, "echo '" + answer(empty_searches).dump() + "'");
  // Both pass the check of length and characters but cannot be read as a cursor. The text is the
  // same as before, yet now it comes from the job, which is why an observation follows.
  for (const auto& cursor : {std::string(2048, 'a'), std::string()}) {
    EXPECT_EQ(harness.call("query_hosting_pull_requests", personal_arguments(cursor)),
              std::unexpected(cursor_text));
  }
  EXPECT_EQ(testing::verdict(harness.observation("gh_global_pr_search_graphql")),
            std::pair(CapabilityStatus::Unverified, kUnverified));
  // Search terms may hold letters and digits beyond ASCII, and an author filter may exclude with a
  // leading minus. Underscore and dot are fine in a repository name, though both are refused in an
  // organization.
  const Json passing[] = {
      {{"organization", "octo-org"}, {"search", "naïve"}},
      {{"organization", "octo-org"}, {"search", "rc-1.2_beta"}},
      {{"organization", "octo-org"}, {"search", "x\u00b2"}},
      {{"organization", "octo-org"}, {"authors", {"-author:x", "author:" + std::string(39, 'y')}}},
      {{"organization", "octo-org"}, {"repository", "octo.repo_2"}},
  };
  for (const auto& changes : passing) {
    Json arguments = personal_arguments();
    arguments.update(changes);
    const auto page = harness.call("query_hosting_pull_requests", arguments);
    ASSERT_TRUE(page) << changes.dump() << ": " << page.error();
  }
  // Exactly one call for each passing case, which also shows that the two unreadable cursors above
  // did not reach `gh`.
  EXPECT_EQ(harness.gh.calls().size(), std::size(passing));
  // The search term goes between the organization and the in:title,body qualifier. No cursor was
  // given, and the front entry belongs to the first passing case.
  EXPECT_NE(queries(harness.gh)
                .front()
                .find(R"("is:pr is:open org:octo-org naïve in:title,body sort:updated-desc")"),
            std::string::npos);
}

TEST(PullRequestInbox, RowsAreScopedMergedOrderedAndPagedAcrossTwoCalls) {
  testing::HostingHarness harness;
  // Shares its update time with equal_later, so the order of these two rows rests on which was
  // read first.
  Json first_read = pull_request_node("octo-org/app", 1, "2024-05-01T10:00:00Z");
  Json equal_later = pull_request_node("second.org/lib", 2, "2024-05-01T10:00:00Z");
  // A missing author and a null check rollup are tolerated: the row shows "Unknown" and null
  // checks. AnyFaultFailsTheWholePage lists fields that are not treated this way.
  equal_later.erase("author");
  equal_later["statusCheckRollup"] = nullptr;
  Json newest = pull_request_node("octo-org/app", 3, "2024-05-02T10:00:00Z");
  // The assignee differs from the viewer's login in letter case alone, and the node also comes
  // from the "assigned" search.
  newest["assignees"] = {{"nodes", {{{"login", "OctoCat"}}}}};
  // The same pull request again, in other letter case, from the "involved" search.
  Json again = pull_request_node("Octo-Org/App", 1, "2024-05-01T10:00:00Z");
  again["title"] = "seen second";
  // The authored search ends here while the other three go on. Its last two nodes belong to owners
  // outside the viewer's organizations and must be dropped; second.org is kept, as it matches
  // Second.Org without regard to letter case.
  const Json first_page = answer({
      {"authored",
       search({first_read, pull_request_node("octocat/own", 9), pull_request_node("stranger/x", 8)},
              false)},
      {"assigned", search({newest}, true, "as-1")},
      {"review", search({equal_later}, true, "re-1")},
      {"involved", search({again}, true, "in-1")},
  });
  // Has no "authored" entry, because a finished search is not asked for again.
  const Json second_page = answer({
      {"assigned", search(Json::array(), false)},
      {"review", search(Json::array(), false)},
      {"involved", search({pull_request_node("octo-org/app", 4)}, false)},
  });
  testing::write_file(harness.gh.directory() / "first.json", first_page.dump());
  testing::write_file(harness.gh.directory() / "second.json", second_page.dump());
  // Chooses the page by the query's content, not by counting calls. If the second query wrongly
  // repeated the authored search, it would get the first page again and the checks below would
  // fail.
  harness.gh.script_matching(kAnyGraphqlQuery,
                             "case \"$*\" in *'authored: search'*) cat \"$D/first.json\";; "
                             "*) cat \"$D/second.json\";; esac");

  const auto page = harness.call("query_hosting_pull_requests", personal_arguments());
  ASSERT_TRUE(page) << page.error();
  EXPECT_EQ((*page)["viewer"], "octocat");
  EXPECT_EQ((*page)["organizations"], Json({"octo-org", "Second.Org"}));
  const auto& rows = (*page)["pullRequests"];
  // Six nodes were served; two are out of scope and one repeats #1, which leaves three.
  ASSERT_EQ(rows.size(), 3U);
  EXPECT_EQ(rows[0]["number"], 3);
  EXPECT_EQ(rows[0]["assignedToViewer"], true);
  EXPECT_EQ(rows[1]["number"], 1);
  EXPECT_EQ(rows[1]["repository"], "octo-org/app");
  // The first copy read supplies the title and the spelling of the repository; the later copy does
  // not overwrite them.
  EXPECT_EQ(rows[1]["title"], "Change 1");
  EXPECT_EQ(rows[1]["createdByViewer"], true);
  // This mark comes from the repeated node in the "involved" search, so merging adds up the roles
  // even though the other fields are kept.
  EXPECT_EQ(rows[1]["involvedViewer"], true);
  EXPECT_EQ(rows[1]["assignedToViewer"], false);
  EXPECT_EQ(rows[2]["number"], 2);  // same update time as #1, read later
  EXPECT_EQ(rows[2]["author"], "Unknown");
  EXPECT_EQ(rows[2]["checks"], nullptr);
  EXPECT_EQ(rows[2]["reviewRequestedFromViewer"], true);
  // Pins the number of fields in a row, so adding or removing one has to be matched here.
  EXPECT_EQ(rows[0].size(), 32U);
  EXPECT_EQ((*page)["hasNextPage"], true);
  // The cursor text packs the state of the separate searches. A finished one has no position and
  // is marked done, while an unfinished one keeps its own end cursor.
  const auto cursor = read_cursor_text((*page)["endCursor"].get<std::string>());
  ASSERT_TRUE(cursor);
  EXPECT_EQ(cursor->authored, (InboxRoleCursor{std::nullopt, true}));
  EXPECT_EQ(cursor->assigned, (InboxRoleCursor{"as-1", false}));

  const auto last =
      harness.call("query_hosting_pull_requests", personal_arguments((*page)["endCursor"]));
  ASSERT_TRUE(last) << last.error();
  EXPECT_EQ((*last)["pullRequests"].size(), 1U);
  EXPECT_EQ((*last)["hasNextPage"], false);
  // With the last searches finished there is nothing to continue, so the cursor is null and not a
  // text of finished roles.
  EXPECT_EQ((*last)["endCursor"], nullptr);
  const auto sent = queries(harness.gh);
  ASSERT_EQ(sent.size(), 2U);
  EXPECT_EQ(sent[1].find("authored: search"), std::string::npos);
  // Continues from as-1, the position the first page gave for this search, and not from that of
  // another role.
  EXPECT_NE(
      sent[1].find(
          R"(assigned: search(query: "is:pr is:open assignee:@me sort:updated-desc", type: ISSUE, first: 100, after: "as-1"))"),
      std::string::npos);
  EXPECT_EQ(testing::verdict(harness.observation("gh_global_pr_search_graphql")),
            std::pair(CapabilityStatus::Supported, kSupported));
}

TEST(PullRequestInbox, OrganizationScopeChecksMembershipAndKeepsPersonalCursors) {
  InboxSearchCursor cursor;
  // Two personal roles get recognisable states, one unfinished and one done, so that the test can
  // see them come back unchanged from an organization page.
  cursor.authored = {"kept", false};
  cursor.involved = {std::nullopt, true};
  const ViewerMemberships memberships{"octocat", {"octo-org"}};
  const Json document = answer(
      {{"all", search({pull_request_node("OCTO-ORG/app", 5), pull_request_node("other-org/app", 6)},
                      true, "all-1")}});
  // Each parse gets its own copy, so nothing it may do to the cursor reaches the later parses.
  auto organization_cursor = cursor;
  // Octo-Org matches the membership octo-org and the owner OCTO-ORG despite letter case, while the
  // row of other-org is dropped. The final argument is false for an organization and true for a
  // single repository.
  const auto page = parse_inbox_page(document, memberships, organization_cursor, "Octo-Org", false);
  ASSERT_TRUE(page) << page.error();
  ASSERT_EQ(page->pull_requests.size(), 1U);
  EXPECT_EQ(page->pull_requests[0].number, 5U);
  const auto next = read_cursor_text(*page->end_cursor);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->authored, cursor.authored);
  EXPECT_EQ(next->involved, cursor.involved);
  EXPECT_EQ(next->all, (InboxRoleCursor{"all-1", false}));

  auto outside = cursor;
  EXPECT_EQ(parse_inbox_page(document, memberships, outside, "elsewhere", false),
            std::unexpected(std::string(
                "The selected GitHub organization is not in this account's memberships.")));
  // A repository of an organization outside the memberships is read.
  const Json repository_document =
      answer({{"all", search({pull_request_node("elsewhere/app", 7)}, false)}});
  auto repository_cursor = cursor;
  const auto repository_page =
      parse_inbox_page(repository_document, memberships, repository_cursor, "elsewhere", true);
  ASSERT_TRUE(repository_page) << repository_page.error();
  EXPECT_EQ(repository_page->pull_requests.size(), 1U);
  // The authored role is still unfinished in this cursor, yet there is no next page: in this scope
  // the "all" search alone decides.
  EXPECT_FALSE(repository_page->has_next_page);
  EXPECT_EQ(repository_page->end_cursor, std::nullopt);
}

TEST(PullRequestInbox, AnyFaultFailsTheWholePage) {
  const ViewerMemberships memberships{"octocat", {"octo-org"}};
  // Starts from a valid node and replaces one field, so the expected error can be traced to that
  // field.
  const auto with = [](const char* key, Json value) {
    Json node = pull_request_node("octo-org/app", 1);
    node[key] = std::move(value);
    return node;
  };
  // An absent key is a fault, while a null closedAt is accepted for an open pull request, as the
  // end of this test shows.
  Json no_closed_at = pull_request_node("octo-org/app", 1);
  no_closed_at.erase("closedAt");
  // Holds the whole search value and not just a node, so that cases can also break pageInfo or the
  // node list.
  struct Case {
    Json authored;
    std::string message;
  };
  // A value of the wrong type is reported as missing, as with the number -1 or the text "no" for
  // isDraft. The last case lacks both usable nodes and pageInfo, and its message shows that the
  // nodes are checked first.
  const Case cases[] = {
      {search({with("state", "MERGED")}, false),
       "GitHub closed pull request was missing closedAt."},
      {search({no_closed_at}, false), "GitHub pull request was missing closedAt."},
      {search({with("mergeable", "MAYBE")}, false),
       "GitHub pull request returned an unexpected mergeable state."},
      {search({with("labels", {{"nodes", {{{"name", "bug"}, {"color", "f00"}}}}})}, false),
       "GitHub label returned an invalid color."},
      {search({with("labels", {{"nodes", {{{"name", "bug"}, {"color", "00ffzz"}}}}})}, false),
       "GitHub label returned an invalid color."},
      {search({with("labels", nullptr)}, false), "GitHub pull request was missing labels."},
      {search({with("assignees", {{"nodes", {{{"id", 1}}}}})}, false),
       "GitHub assignee was missing login."},
      {search({with("number", -1)}, false), "GitHub pull request was missing number."},
      {search({with("isDraft", "no")}, false), "GitHub pull request was missing isDraft."},
      {search({with("headRefOid", nullptr)}, false), "GitHub pull request was missing headRefOid."},
      {search({with("closingIssuesReferences", {{"totalCount", "1"}})}, false),
       "GitHub pull request returned an invalid linked issue count."},
      {search({with("repository", {{"name", "app"}})}, false),
       "GitHub pull request was missing repository name."},
      {{{"nodes", Json::array()}}, "GitHub response was missing pageInfo."},
      {{{"nodes", Json::array()}, {"pageInfo", Json::object()}},
       "GitHub pageInfo was missing hasNextPage."},
      {search(Json::array(), true), "GitHub pageInfo was missing endCursor."},
      {{{"nodes", nullptr}}, "GitHub response was missing pull request nodes."},
  };
  // The personal inbox needs its four searches, so the other three are filled with valid empty
  // pages and the fault stays in "authored".
  const auto full = [](Json authored) {
    Json searches = {{"authored", std::move(authored)}};
    for (const char* alias : {"assigned", "review", "involved"})
      searches[alias] = search(Json::array(), false);
    return answer(searches);
  };
  for (const auto& c : cases) {
    InboxSearchCursor cursor;
    EXPECT_EQ(parse_inbox_page(full(c.authored), memberships, cursor, std::nullopt, false),
              std::unexpected(c.message))
        << c.message;
  }
  // With a new cursor no role is finished, so each search must be in the answer. The second page
  // of the paging test may leave out "authored" because its cursor marks that role as done.
  Json two_searches = full(search(Json::array(), false));
  two_searches["data"].erase("review");
  InboxSearchCursor cursor;
  EXPECT_EQ(parse_inbox_page(two_searches, memberships, cursor, std::nullopt, false),
            std::unexpected(std::string("GitHub response was missing review search.")));

  // Labels keep their letter case; an open pull request may have no closed time.
  Json labelled = with("labels", {{"nodes", {{{"name", "bug"}, {"color", "aB12eF"}}}}});
  InboxSearchCursor fresh;
  const auto page =
      parse_inbox_page(full(search({labelled}, false)), memberships, fresh, std::nullopt, false);
  ASSERT_TRUE(page) << page.error();
  EXPECT_EQ(page->pull_requests[0].labels[0].color, "aB12eF");
  EXPECT_EQ(page->pull_requests[0].closed_at, std::nullopt);
}

TEST(PullRequestInbox, ObservationsFollowTheOutcome) {
  {
    // `gh` runs and answers here, but one field has an unknown value. This call names a
    // repository, so the observation goes to the repository search's id and not the global one.
    testing::HostingHarness harness;
    Json node = pull_request_node("octo-org/app", 1);
    node["mergeable"] = "MAYBE";
    harness.gh.script_matching(kAnyGraphqlQuery,
                               "echo '" + answer({{"all", search({node}, false)}}).dump() + "'");
    const Json arguments = {{"organization", "octo-org"},
                            {"repository", "app"},
                            {"closed", true},
                            {"authors", Json::array()}};
    EXPECT_EQ(harness.call("query_hosting_pull_requests", arguments),
              std::unexpected(
                  std::string("GitHub pull request returned an unexpected mergeable state.")));
    EXPECT_EQ(testing::verdict(harness.observation("gh_repository_pr_search_graphql")),
              std::pair(CapabilityStatus::Unsupported, kUnexpectedShape));
  }
  {
    // The short limits end the sleeping `gh` soon. A run that gives no answer says nothing about
    // the response's form, hence Unverified.
    testing::HostingHarness harness(testing::short_gh_limits());
    harness.gh.script_matching(kAnyGraphqlQuery, "exec sleep 1000");
    EXPECT_FALSE(harness.call("query_hosting_pull_requests", personal_arguments()));
    EXPECT_EQ(testing::verdict(harness.observation("gh_global_pr_search_graphql")),
              std::pair(CapabilityStatus::Unverified, kUnverified));
  }
  {
    // Declared before the harness and so destroyed after it, which keeps the configuration scope
    // in place for the harness's whole life.
    const testing::ScopedToolConfiguration held_by_the_process;
    testing::HostingHarness harness;
    tool_configuration::initialize(harness.gh.directory() / "config");
    // The lock is a temporary that ends with this statement, so it is not held during the call
    // below.
    tool_configuration::state()->get().lock()->config.gh_path =
        harness.gh.directory() / "missing/gh";
    EXPECT_EQ(harness.call("query_hosting_pull_requests", personal_arguments()),
              std::unexpected(
                  std::string("GitHub CLI was not found. Install gh and sign in to github.com.")));
    tool_configuration::state()->get().lock()->config.gh_path.reset();
    // A program that could not be found was never tried, so nothing is recorded about it.
    EXPECT_FALSE(harness.observation("gh_global_pr_search_graphql"));
  }
}

}  // namespace
}  // namespace quorvanta::hosting
