// The new-pull-request form through the commands the window calls, with a
// stand-in `gh` that records each call's arguments and standard input and
// prints recorded `--include` answers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosting/github_answers.hpp"
#include "hosting/hosting_harness.hpp"
#include "hosting/pr_creation_input.hpp"

namespace quorvanta::hosting {
namespace {

using tool_compatibility::CapabilityStatus;
using Arguments = std::vector<std::string>;

const Arguments kCreate = {"api", "--include", "-X", "POST", "repos/o/r/pulls", "--input", "-"};
const Arguments kLookup = {"api",
                           "repos/o/r/pulls?state=open&head=o%3Afeature&base=main&per_page=100"};
const std::string kBranchText = "Choose valid source and target branches in this repository.";
const std::string kTitleText = "Enter a pull request title of up to 256 characters.";
const std::string kRefused =
    "GitHub could not create the pull request. Check sign-in, repository access, that the source "
    "branch is pushed, and that it has changes against the target. Check GitHub for an existing "
    "PR before retrying.";

Json input(Json changes = Json::object()) {
  Json value = {{"head", "feature"}, {"base", "main"}, {"title", "Add it"}, {"body", ""},
                {"draft", false}};
  value.update(changes);
  return value;
}

Json create_arguments(Json input_value) {
  return {{"provider", "github"}, {"repository", "o/r"}, {"input", std::move(input_value)}};
}

// A pull request as the REST interface answers it.
Json rest_pull(std::uint64_t number, const std::string& head = "feature",
               const std::string& head_repository = "o/r") {
  return {{"number", number},
          {"html_url", "https://github.com/o/r/pull/" + std::to_string(number)},
          {"state", "open"},
          {"head", {{"ref", head}, {"repo", {{"full_name", head_repository}}}}},
          {"base", {{"ref", "main"}, {"repo", {{"full_name", "O/R"}}}}}};
}

std::string included(const std::string& status_line, const std::string& body) {
  return status_line + "\r\nContent-Type: application/json\r\nX-Request: 1\r\n\r\n" + body;
}

TEST(PullRequestCreation, ChecksTheInputInOrderBeforeAnyRun) {
  testing::HostingHarness harness;
  struct Case {
    Json changes;
    std::string message;  // empty: passes the checks
  };
  const std::string title_256 = "\u00e9" + std::string(254, 't') + "\u00e9";  // 256 characters
  const Case cases[] = {
      {{{"head", "-x"}, {"base", "-x"}}, kBranchText},
      {{{"head", "main"}}, "Source and target branches must differ."},
      {{{"head", "o:feature"}}, kBranchText},
      {{{"base", ""}}, kBranchText},
      {{{"head", std::string(256, 'h')}}, kBranchText},
      {{{"head", std::string(255, 'h')}}, ""},
      {{{"head", "feature/a+b"}}, ""},
      // Git forms no branch name with a blank, "..", or a leading "/".
      {{{"head", "feature/a b"}}, kBranchText},
      {{{"head", "../outside"}}, kBranchText},
      {{{"base", "/tmp/main"}}, kBranchText},
      {{{"head", "fea\u0085ture"}}, kBranchText},
      {{{"title", title_256}}, ""},
      {{{"title", title_256 + "t"}}, kTitleText},
      {{{"title", "   "}}, kTitleText},
      {{{"title", "a\tb"}}, kTitleText},
      {{{"title", "two\nlines"}}, kTitleText},
      {{{"body", std::string(65'535, 'b')}}, ""},
      {{{"body", std::string(65'536, 'b')}}, "The pull request description is too large."},
  };
  std::size_t passed = 0;
  for (const auto& c : cases) {
    const auto answer = harness.call("create_hosting_pull_request", create_arguments(input(c.changes)));
    if (c.message.empty()) {
      ++passed;  // the stand-in answers nothing, so the look-up fails
      ASSERT_FALSE(answer);
      EXPECT_EQ(answer.error(),
                "GitHub could not return this repository data. Check gh sign-in, repository "
                "access, network, or rate limits.")
          << c.changes.dump().substr(0, 100);
    } else {
      EXPECT_EQ(answer, std::unexpected(c.message)) << c.changes.dump().substr(0, 100);
    }
  }
  EXPECT_EQ(harness.gh.calls().size(), passed);

  // The provider is chosen first, then the repository is checked.
  EXPECT_EQ(harness.call("create_hosting_pull_request",
                         {{"provider", "gitea"}, {"repository", "o"}, {"input", input()}}),
            std::unexpected(std::string("Unsupported hosting provider.")));
  Json without_draft = input();
  without_draft.erase("draft");
  for (const Json& bad : {without_draft, input({{"draft", "false"}})}) {
    const auto answer = harness.call("create_hosting_pull_request", create_arguments(bad));
    ASSERT_FALSE(answer);
    EXPECT_TRUE(answer.error().starts_with(
        "invalid args `input` for command `create_hosting_pull_request`: "))
        << answer.error();
  }
  EXPECT_EQ(harness.gh.calls().size(), passed);
}

TEST(PullRequestCreation, AnOpenPullRequestForTheBranchesIsAnsweredInstead) {
  testing::HostingHarness harness;
  harness.gh.answer(
      {"api", "repos/o/r/pulls?state=open&head=o%3Afeature%2Fa%2B%C3%A9&base=main&per_page=100"},
      Json::array({rest_pull(12, "feature/a+\u00e9")}).dump());
  // An extra key is ignored, and the positional form reads the same.
  Json object_form = input({{"head", "feature/a+\u00e9"}, {"labels", {"bug"}}});
  const Json array_form = {"feature/a+\u00e9", "main", "Add it", "", false};
  for (const Json& form : {object_form, array_form}) {
    EXPECT_EQ(harness.call("create_hosting_pull_request", create_arguments(form)),
              Json({{"number", 12},
                    {"url", "https://github.com/o/r/pull/12"},
                    {"created", false},
                    {"verified", true}}));
  }
  EXPECT_EQ(harness.gh.calls().size(), 2U);  // two look-ups, no creation
  EXPECT_FALSE(harness.observation("gh_pr_create"));
}

TEST(PullRequestCreation, TheCreationIsVerifiedFromItsAnswer) {
  Json case_differs = rest_pull(42);
  case_differs["html_url"] = "https://GitHub.com/O/R/pull/42";
  struct Case {
    std::string what;
    std::string output;
    Json answer;  // or the failure text
    std::optional<CapabilityStatus> observed;
  };
  const Json unverified = {{"number", nullptr},
                           {"url", "https://github.com/o/r/pulls"},
                           {"created", true},
                           {"verified", false}};
  const Case cases[] = {
      {"verified", included("HTTP/2.0 201 Created", case_differs.dump()),
       {{"number", 42}, {"url", "https://GitHub.com/O/R/pull/42"}, {"created", true}, {"verified", true}},
       CapabilityStatus::Supported},
      {"line feeds only", "HTTP/1.1 201 Created\nA: b\n\n" + rest_pull(43).dump() + "\n",
       {{"number", 43}, {"url", "https://github.com/o/r/pull/43"}, {"created", true}, {"verified", true}},
       CapabilityStatus::Supported},
      {"not JSON", included("HTTP/2.0 201 Created", "<html>"), unverified,
       CapabilityStatus::Unverified},
      {"from a fork", included("HTTP/2.0 201 Created", rest_pull(44, "feature", "fork/r").dump()),
       unverified, CapabilityStatus::Unverified},
      {"status 200", included("HTTP/2.0 200 OK", rest_pull(45).dump()),
       "GitHub returned an unexpected creation status. Check GitHub before retrying.",
       std::nullopt},
  };
  for (const auto& c : cases) {
    testing::HostingHarness harness;
    harness.gh.answer(kLookup, "[]");
    harness.gh.answer(kCreate, c.output);
    const auto answer =
        harness.call("create_hosting_pull_request", create_arguments(input({{"title", "  Add it "}})));
    if (c.answer.is_string()) {
      EXPECT_EQ(answer, std::unexpected(c.answer.get<std::string>())) << c.what;
    } else {
      EXPECT_EQ(answer, c.answer) << c.what;
    }
    const auto observation = harness.observation("gh_pr_create");
    EXPECT_EQ(observation.has_value(), c.observed.has_value()) << c.what;
    if (observation && c.observed) {
      EXPECT_EQ(observation->status, *c.observed) << c.what;
    }
  }
}

TEST(PullRequestCreation, TextsReachGhOnlyOnStandardInput) {
  testing::HostingHarness harness;
  harness.gh.answer(kLookup, "[]");
  harness.gh.answer(kCreate, included("HTTP/2.0 201 Created", rest_pull(7).dump()));
  const auto answer = harness.call(
      "create_hosting_pull_request",
      create_arguments(input({{"title", " --method DELETE "}, {"body", "-F x=@secret"}, {"draft", true}})));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(harness.gh.calls(), (std::vector<Arguments>{kLookup, kCreate}));
  EXPECT_EQ(harness.gh.stdin_of(1),
            R"({"base":"main","body":"-F x=@secret","draft":true,"head":"feature","title":"--method DELETE"})");
}

TEST(PullRequestCreation, FailuresOfTheCreationRunShowFixedTexts) {
  testing::HostingHarness refused;
  refused.gh.answer(kLookup, "[]");
  refused.gh.answer(kCreate, "HTTP/2.0 422 Unprocessable\r\n\r\n{}", 1,
                    "No commits between main and feature (HTTP 422)\n");
  EXPECT_EQ(refused.call("create_hosting_pull_request", create_arguments(input())),
            std::unexpected(kRefused));
  EXPECT_EQ(testing::verdict(refused.observation("gh_pr_create")),
            std::pair(CapabilityStatus::Unverified,
                      std::string("Pull request creation could not be verified.")));

  hosting::GhRunLimits limits;
  limits.workflow_deadline = std::chrono::milliseconds(300);
  testing::HostingHarness slow(limits);
  slow.gh.answer(kLookup, "[]");
  slow.gh.script(kCreate, "exec sleep 5");
  EXPECT_EQ(slow.call("create_hosting_pull_request", create_arguments(input())),
            std::unexpected(std::string(
                "Pull request creation timed out and may have been accepted. Check GitHub before "
                "retrying.")));
}

TEST(PullRequestCreation, OptionsOfferBranchesAndOpenPullRequests) {
  testing::HostingHarness harness;
  harness.gh.answer({"api", "repos/o/r"}, R"({"default_branch":"main"})");
  harness.gh.answer({"api", "repos/o/r/branches?per_page=100&page=1"},
                    R"([{"name":"main"},{"name":"feature"}])");
  Json hundred = Json::array();
  for (std::uint64_t n = 1; n <= 100; ++n) hundred.push_back(testing::github::pull_request(n));
  harness.gh.answer({"api", "repos/o/r/pulls?state=open&per_page=100&page=1"}, hundred.dump());
  harness.gh.answer({"api", "repos/o/r/pulls?state=open&per_page=100&page=2"}, "[]");
  const auto options = harness.call("query_pull_request_creation_options",
                                    {{"provider", "github"}, {"repository", "o/r"}});
  ASSERT_TRUE(options) << options.error();
  EXPECT_EQ((*options)["defaultBranch"], "main");
  EXPECT_EQ((*options)["branches"], Json({"main", "feature"}));
  EXPECT_EQ((*options)["branchesComplete"], true);
  EXPECT_EQ((*options)["openPullRequests"].size(), 100U);
  EXPECT_EQ((*options)["openPullRequests"][0]["number"], 1);
  EXPECT_EQ((*options)["pullRequestsComplete"], true);
  EXPECT_EQ(testing::verdict(harness.observation("gh_pr_creation_options")).first,
            CapabilityStatus::Supported);

  testing::HostingHarness empty_default;
  empty_default.gh.answer({"api", "repos/o/r"}, R"({"default_branch":""})");
  EXPECT_EQ(empty_default.call("query_pull_request_creation_options",
                               {{"provider", "github"}, {"repository", "o/r"}}),
            std::unexpected(std::string("GitHub returned an empty default branch.")));
}

TEST(PullRequestCreation, QueryValuesArePercentEncodedByteByByte) {
  EXPECT_EQ(encode_pr_query("me:feature/x y"), "me%3Afeature%2Fx%20y");
  EXPECT_EQ(encode_pr_query("\u00e9"), "%C3%A9");
  EXPECT_EQ(encode_pr_query("release-1.0_rc~2"), "release-1.0_rc~2");
  EXPECT_EQ(encode_pr_query(""), "");
}

}  // namespace
}  // namespace quorvanta::hosting
