#include <gtest/gtest.h>

#include "hosting/github_answers.hpp"
#include "hosting/hosting_harness.hpp"

namespace quorvanta::hosting {
namespace {

namespace github = testing::github;
using tool_compatibility::CapabilityStatus;

const std::vector<std::string> kWorkflows = {"api", "repos/o/r/actions/workflows?per_page=100"};
const std::vector<std::string> kRuns = {"api", "repos/o/r/actions/runs?per_page=100"};
const std::vector<std::string> kPulls = {"api", "repos/o/r/pulls?state=open&per_page=100"};
const Json kSnapshotArguments = {{"provider", "github"}, {"repository", "o/r"}};

Json workflows_answer(Json workflows) {
  return {{"total_count", workflows.size()}, {"workflows", std::move(workflows)}};
}
Json runs_answer(Json runs) {
  return {{"total_count", runs.size()}, {"workflow_runs", std::move(runs)}};
}

TEST(RepositorySnapshot, AttachesRunsToTheirWorkflowsAndReadsOptionalFieldsLeniently) {
  testing::HostingHarness harness;
  Json odd_run = github::run(13, 1);
  odd_run["run_attempt"] = 2.5;
  odd_run["conclusion"] = 0;
  odd_run.erase("run_started_at");
  Json draft = github::pull_request(8);
  draft["draft"] = true;
  draft["head"]["ref"] = "";  // an empty head branch is accepted
  harness.gh
      .answer(kWorkflows, workflows_answer(Json::array({github::workflow(1, "ci"), github::workflow(2, "lint")}))
                              .dump(2))
      .answer(kRuns, runs_answer(Json::array({github::run(11, 1), github::run(12, 99), odd_run})).dump(2))
      .answer(kPulls, Json::array({github::pull_request(7), draft}).dump(2));

  const auto answer = harness.call("query_hosting_repository", kSnapshotArguments);
  ASSERT_TRUE(answer) << answer.error();
  const Json expected_run_11 = {
      {"id", 11}, {"runAttempt", 1}, {"workflowId", 1}, {"event", "push"},
      {"status", "completed"}, {"conclusion", "success"}, {"branch", "main"},
      {"createdAt", "2024-01-02T03:04:05Z"}, {"startedAt", "2024-01-02T03:04:06Z"},
      {"updatedAt", "2024-01-02T03:09:05Z"}, {"url", "https://github.com/o/r/actions/runs/11"}};
  Json expected_run_13 = expected_run_11;
  expected_run_13["id"] = 13;
  expected_run_13["runAttempt"] = nullptr;
  expected_run_13["conclusion"] = nullptr;
  expected_run_13["startedAt"] = nullptr;
  expected_run_13["url"] = "https://github.com/o/r/actions/runs/13";
  const Json expected_pull_7 = {
      {"provider", "github"}, {"number", 7}, {"title", "Fix the thing"}, {"state", "open"},
      {"draft", false}, {"author", "octocat"}, {"branch", "fix"}, {"targetBranchName", "main"},
      {"headSha", std::string(40, 'a')}, {"createdAt", "2024-01-03T00:00:00Z"},
      {"url", "https://github.com/o/r/pull/7"}};
  Json expected_pull_8 = expected_pull_7;
  expected_pull_8["number"] = 8;
  expected_pull_8["draft"] = true;
  expected_pull_8["branch"] = "";
  expected_pull_8["url"] = "https://github.com/o/r/pull/8";
  const Json expected = {
      {"provider", "github"},
      {"repository", "o/r"},
      {"workflows",
       {{{"id", 1}, {"name", "ci"}, {"path", ".github/workflows/ci.yml"}, {"state", "active"},
         {"url", "https://github.com/o/r/blob/main/.github/workflows/ci.yml"},
         {"runs", Json::array({expected_run_11, expected_run_13})}},
        {{"id", 2}, {"name", "lint"}, {"path", ".github/workflows/lint.yml"}, {"state", "active"},
         {"url", "https://github.com/o/r/blob/main/.github/workflows/lint.yml"},
         {"runs", Json::array()}}}},
      {"pullRequests", Json::array({expected_pull_7, expected_pull_8})}};
  EXPECT_EQ(answer->dump(), expected.dump());  // key order included
  EXPECT_EQ(harness.gh.calls(), (testing::Calls{kWorkflows, kRuns, kPulls}));
  EXPECT_EQ(testing::verdict(harness.observation("gh_api_json")),
            std::pair(CapabilityStatus::Supported,
                      std::string("GitHub workflow, run, and pull request response fields passed "
                                  "validation.")));
}

TEST(RepositorySnapshot, OneBadElementFailsTheWholeSnapshot) {
  const std::string unsupported = "GitHub returned an unexpected response shape.";
  struct Case {
    std::string name;
    Json runs;
    Json pulls;
    std::string expected;
  };
  Json no_workflow_id = github::run(11, 1);
  no_workflow_id.erase("workflow_id");
  Json negative_workflow_id = github::run(11, 1);
  negative_workflow_id["workflow_id"] = -1;
  Json null_draft = github::pull_request(7);
  null_draft["draft"] = nullptr;
  Json empty_base = github::pull_request(7);
  empty_base["base"]["ref"] = "";
  Json no_sha = github::pull_request(7);
  no_sha["head"].erase("sha");
  Json no_author = github::pull_request(7);
  no_author["user"] = nullptr;
  const Case cases[] = {
      {"run without workflow_id", runs_answer(Json::array({github::run(10, 1), no_workflow_id})),
       Json::array(), "GitHub workflow run was missing workflow_id."},
      {"negative workflow_id", runs_answer(Json::array({negative_workflow_id})), Json::array(),
       "GitHub workflow run was missing workflow_id."},
      {"runs not an array", Json{{"workflow_runs", Json::object()}}, Json::array(),
       "GitHub workflow response was missing workflow_runs."},
      {"null draft", runs_answer(Json::array()), Json::array({null_draft}), "GitHub pull request was missing draft state."},
      {"empty base", runs_answer(Json::array()), Json::array({empty_base}),
       "GitHub pull request base branch was missing or empty."},
      {"head without sha", runs_answer(Json::array()), Json::array({github::pull_request(6), no_sha}),
       "GitHub pull request head was missing sha."},
      {"no author", runs_answer(Json::array()), Json::array({no_author}), "GitHub pull request was missing its author."},
      {"object as pull-request list", runs_answer(Json::array()), Json{{"items", Json::array()}},
       "GitHub pull request response was not an array."},
  };
  for (const auto& c : cases) {
    testing::HostingHarness harness;
    harness.gh.answer(kWorkflows, workflows_answer(Json::array({github::workflow(1, "ci")})).dump())
        .answer(kRuns, c.runs.dump())
        .answer(kPulls, c.pulls.dump());
    EXPECT_EQ(harness.call("query_hosting_repository", kSnapshotArguments), std::unexpected(c.expected))
        << c.name;
    EXPECT_EQ(testing::verdict(harness.observation("gh_api_json")),
              std::pair(CapabilityStatus::Unsupported, unsupported))
        << c.name;
  }
}

TEST(RepositorySnapshot, AFirstCallTimeOutMakesNoFurtherCall) {
  testing::HostingHarness harness(testing::short_gh_limits());
  harness.gh.script(kWorkflows, "exec sleep 1000")
      .answer(kRuns, runs_answer(Json::array()).dump())
      .answer(kPulls, "[]");
  EXPECT_EQ(harness.call("query_hosting_repository", kSnapshotArguments),
            std::unexpected(std::string("GitHub repository request timed out.")));
  EXPECT_EQ(harness.gh.calls(), testing::Calls{kWorkflows});
  EXPECT_EQ(testing::verdict(harness.observation("gh_api_json")),
            std::pair(CapabilityStatus::Unverified,
                      std::string("GitHub API request could not be verified; check sign-in, "
                                  "access, network, or rate limits.")));
}

}  // namespace
}  // namespace quorvanta::hosting
