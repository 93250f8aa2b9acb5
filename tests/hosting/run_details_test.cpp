#include <gtest/gtest.h>

#include "hosting/github_answers.hpp"
#include "hosting/hosting_harness.hpp"

namespace quorvanta::hosting {
namespace {

namespace github = testing::github;
using tool_compatibility::CapabilityStatus;

constexpr std::uint64_t kRun = 42;
const std::string kSha = "0123456789abcdef0123456789abcdef01234567";
const std::vector<std::string> kRunCall = {"api", "repos/o/r/actions/runs/42"};

std::vector<std::string> jobs_call(int page) {
  return {"api", "repos/o/r/actions/runs/42/jobs?filter=latest&per_page=100&page=" +
                     std::to_string(page)};
}

std::vector<std::string> contents_call(const std::string& path, const std::string& sha = kSha) {
  return {"api", "repos/o/r/contents/" + path + "?ref=" + sha, "-H",
          "Accept: application/vnd.github.raw+json"};
}

Json details_arguments(bool include_source) {
  return {{"provider", "github"}, {"repository", "o/r"}, {"runId", kRun},
          {"includeWorkflowSource", include_source}};
}

// Pages of `per_page` jobs numbered from 1, with GitHub's total on each.
void answer_job_pages(testing::GhStandIn& gh, std::uint64_t total, int pages) {
  std::uint64_t next = 1;
  for (int page = 1; page <= pages; ++page) {
    Json jobs = Json::array();
    for (int i = 0; i < 100 && next <= total; ++i) jobs.push_back(github::job(next++, kRun));
    gh.answer(jobs_call(page), Json{{"total_count", total}, {"jobs", jobs}}.dump());
  }
}

TEST(RunDetails, ReadsJobPagesUntilTheTotalOrTenPages) {
  struct Case {
    std::uint64_t total;
    int pages_answered;
    std::size_t expected_jobs;
    std::size_t expected_calls;
    bool complete;
  };
  for (const auto& c : {Case{250, 3, 250, 3, true}, Case{1500, 11, 1000, 10, false}}) {
    testing::HostingHarness harness;
    harness.gh.answer(kRunCall, github::run(kRun, 1).dump(2));
    answer_job_pages(harness.gh, c.total, c.pages_answered);
    const auto answer = harness.call("query_hosting_run_details", details_arguments(false));
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ((*answer)["jobs"].size(), c.expected_jobs) << c.total;
    EXPECT_EQ((*answer)["jobsComplete"], c.complete) << c.total;
    EXPECT_EQ((*answer)["jobs"].back()["id"], c.expected_jobs);
    EXPECT_EQ(harness.gh.calls().size(), 1 + c.expected_calls) << c.total;
    EXPECT_TRUE((*answer)["workflowSource"].is_null());
    EXPECT_EQ((*answer)["reusableWorkflowSources"], Json::object());
  }
}

TEST(RunDetails, AnswersTheRunAndItsJobsInOrderWithTheirSteps) {
  testing::HostingHarness harness;
  Json stepless = github::job(8, kRun);
  stepless["steps"] = nullptr;
  stepless["conclusion"] = nullptr;
  harness.gh.answer(kRunCall, github::run(kRun, 1).dump())
      .answer(jobs_call(1), Json{{"total_count", 3}, {"jobs", Json::array({github::job(7, kRun), stepless})}}.dump())
      .answer(jobs_call(2), Json{{"total_count", 3}, {"jobs", Json::array()}}.dump());
  const auto answer = harness.call("query_hosting_run_details", details_arguments(false));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["run"]["id"], kRun);
  EXPECT_FALSE((*answer)["jobsComplete"]);  // an empty page ends the reading short of the total
  const Json expected_job_7 = {
      {"id", 7}, {"name", "build 7"}, {"status", "completed"}, {"conclusion", "success"},
      {"startedAt", "2024-01-02T03:04:06Z"}, {"completedAt", nullptr},
      {"url", "https://github.com/o/r/actions/runs/42/job/7"},
      {"steps", Json::array({Json{{"name", "Step 1"}, {"number", 1}, {"status", "completed"},
                                  {"conclusion", "success"}, {"startedAt", "2024-01-02T03:04:07Z"},
                                  {"completedAt", "2024-01-02T03:04:08Z"}}})}};
  EXPECT_EQ((*answer)["jobs"][0].dump(), expected_job_7.dump());
  EXPECT_EQ((*answer)["jobs"][1]["steps"], Json::array());
  EXPECT_TRUE((*answer)["jobs"][1]["conclusion"].is_null());
  EXPECT_EQ(testing::verdict(harness.observation("gh_workflow_run_details")),
            std::pair(CapabilityStatus::Supported,
                      std::string("GitHub run, job, and step fields passed validation.")));
}

TEST(RunDetails, UnexpectedShapesFailTheWholeAnswer) {
  struct Case {
    std::string name;
    Json run;
    Json page;
    std::string expected;
  };
  Json object_steps = github::job(7, kRun);
  object_steps["steps"] = Json::object();
  Json numeric_conclusion = github::job(7, kRun);
  numeric_conclusion["conclusion"] = 5;
  Json other_run = github::job(7, 41);
  Json bad_step = github::job(7, kRun);
  bad_step["steps"][0].erase("number");
  auto page = [](Json job) { return Json{{"total_count", 1}, {"jobs", Json::array({job})}}; };
  const Case cases[] = {
      {"steps object", github::run(kRun, 1), page(object_steps),
       "GitHub returned an unexpected workflow steps shape."},
      {"conclusion 5", github::run(kRun, 1), page(numeric_conclusion),
       "GitHub returned an unexpected workflow job conclusion."},
      {"job of another run", github::run(kRun, 1), page(other_run),
       "GitHub returned an unexpected workflow job run ID."},
      {"step without number", github::run(kRun, 1), page(bad_step),
       "GitHub workflow step was missing number."},
      {"no total", github::run(kRun, 1), Json{{"jobs", Json::array()}},
       "GitHub run jobs response was missing total_count."},
      {"another run", github::run(43, 1), page(github::job(7, kRun)),
       "GitHub returned an unexpected workflow run ID."},
  };
  for (const auto& c : cases) {
    testing::HostingHarness harness;
    harness.gh.answer(kRunCall, c.run.dump()).answer(jobs_call(1), c.page.dump());
    EXPECT_EQ(harness.call("query_hosting_run_details", details_arguments(false)),
              std::unexpected(c.expected))
        << c.name;
    EXPECT_EQ(testing::verdict(harness.observation("gh_workflow_run_details")),
              std::pair(CapabilityStatus::Unsupported,
                        std::string("GitHub returned an unexpected run detail response shape.")))
        << c.name;
  }
}

class WorkflowSources : public ::testing::Test {
 protected:
  void SetUp() override {
    harness_.gh.answer(jobs_call(1), Json{{"total_count", 0}, {"jobs", Json::array()}}.dump());
  }
  void answer_run(const std::string& path, const std::string& sha = kSha) {
    Json run = github::run(kRun, 1);
    run["path"] = path;
    run["head_sha"] = sha;
    harness_.gh.answer(kRunCall, run.dump());
  }
  Json details() {
    auto answer = harness_.call("query_hosting_run_details", details_arguments(true));
    EXPECT_TRUE(answer) << answer.error();
    return answer.value_or(Json());
  }
  std::size_t contents_calls() const {
    std::size_t count = 0;
    for (const auto& call : harness_.gh.calls()) count += call.size() == 4 ? 1 : 0;
    return count;
  }

  testing::HostingHarness harness_;
};

TEST_F(WorkflowSources, ReadsTheFileAtTheHeadCommitAndUpToEightLocalReusableWorkflows) {
  std::string main = "name: CI\njobs:\n";
  for (int i = 0; i < 10; ++i) {
    main += "  j" + std::to_string(i) + ":\n    uses: ./.github/workflows/r" + std::to_string(i) +
            ".yml\n";
  }
  main += "  again:\n    uses: './.github/workflows/r0.yml'   # repeated\n"
          "  other:\n    uses: octo/repo/.github/workflows/x.yml@v1\n"
          "  spaced:\n    uses: ./.github/workflows/a b.yml\n";
  answer_run(".github/workflows/ci.yml@refs/heads/main");
  harness_.gh.answer(contents_call(".github/workflows/ci.yml"), main);
  harness_.gh.answer(contents_call(".github/workflows/r1.yml"), "", 1, "HTTP 404: Not Found");
  for (int i : {0, 2, 3, 4, 5, 6, 7, 8, 9}) {
    const std::string path = ".github/workflows/r" + std::to_string(i) + ".yml";
    harness_.gh.answer(contents_call(path), "name: r" + std::to_string(i) + "\n");
  }

  const Json answer = details();
  EXPECT_EQ(answer["workflowSource"], main);
  Json expected = Json::object();
  for (int i : {0, 2, 3, 4, 5, 6, 7, 8}) {  // r1 cannot be read; r9 would be the ninth
    expected["./.github/workflows/r" + std::to_string(i) + ".yml"] =
        "name: r" + std::to_string(i) + "\n";
  }
  EXPECT_EQ(answer["reusableWorkflowSources"], expected);
  // The main file, then r0 to r8: r9 finds the map full and the repeated r0
  // is in it already.
  EXPECT_EQ(contents_calls(), 1u + 9u);
}

TEST_F(WorkflowSources, UnsafePathsAndCommitIdsStartNoGh) {
  struct Case {
    std::string path;
    std::string sha;
  };
  const Case cases[] = {
      {".github/workflows/ci.yml", kSha.substr(1)},        // 39 characters
      {".github/workflows/ci.yml", kSha + "0"},            // 41 characters
      {"ci/.github/workflows/ci.yml", kSha},               // outside .github/workflows/
      {".github/workflows/../../secrets.yml", kSha},       // a ".." segment
      {".github/workflows/ci.json", kSha},
      {".github/workflows/c i.yml", kSha},
  };
  for (const auto& c : cases) {
    testing::HostingHarness harness;
    Json run = github::run(kRun, 1);
    run["path"] = c.path;
    run["head_sha"] = c.sha;
    harness.gh.answer(kRunCall, run.dump())
        .answer(jobs_call(1), Json{{"total_count", 0}, {"jobs", Json::array()}}.dump());
    const auto answer = harness.call("query_hosting_run_details", details_arguments(true));
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_TRUE((*answer)["workflowSource"].is_null()) << c.path;
    EXPECT_EQ(harness.gh.calls().size(), 2u) << c.path << " " << c.sha;
  }
}

TEST_F(WorkflowSources, AFileOfUpToOneMebibyteIsAnswered) {
  for (const std::size_t size : {std::size_t{1'048'576}, std::size_t{1'048'577}}) {
    testing::HostingHarness harness;
    Json run = github::run(kRun, 1);
    harness.gh.answer(kRunCall, run.dump())
        .answer(jobs_call(1), Json{{"total_count", 0}, {"jobs", Json::array()}}.dump())
        .script(contents_call(".github/workflows/ci.yml"), testing::shell_bytes(size));
    const auto answer = harness.call("query_hosting_run_details", details_arguments(true));
    ASSERT_TRUE(answer) << answer.error();
    if (size == 1'048'576) {
      EXPECT_EQ((*answer)["workflowSource"].get<std::string>().size(), size);
    } else {
      EXPECT_TRUE((*answer)["workflowSource"].is_null());
    }
  }
}

}  // namespace
}  // namespace quorvanta::hosting
