#include "hosting/run_actions.hpp"

#include <gtest/gtest.h>

#include "hosting/hosting_harness.hpp"

namespace quorvanta::hosting {
namespace {

using tool_compatibility::CapabilityStatus;

std::vector<std::string> post(const std::string& action) {
  return {"api", "--include", "-X", "POST", "repos/o/r/actions/runs/9/" + action};
}

TEST(RunActions, StatusLines) {
  struct Case {
    std::string output;
    std::string status;
    bool accepted;
  };
  const Case cases[] = {
      {"HTTP/2.0 201 Created\nContent-Length: 0\n\n", "201", true},
      {"HTTP/2.0 201 Created\r\nContent-Length: 0\r\n", "201", true},
      {"HTTP/1.1 202 Accepted\n\n{}", "202", true},
      {"HTTP/2.0 200 OK\n", "201", false},
      {"http/2 201 Created\n", "201", false},
      {"HTTP/ 201\n", "201", true},
      {"HTTP 201\n", "201", false},
      {"HTTP/2.0\n", "201", false},
      {"", "201", false},
      {"\nHTTP/2.0 201 Created\n", "201", false},
      {"HTTP/2.0 201 Created \xff\n", "201", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(status_line_accepts(c.output, c.status), c.accepted) << c.output;
  }
}

TEST(RunActions, RerunAndCancelThroughTheCommands) {
  const std::string rerun_409 =
      "GitHub could not rerun this run. It may be active or ineligible for rerun.";
  const std::string cancel_409 = "GitHub could not cancel the run. It may already have finished.";
  const std::string rerun_404 =
      "GitHub could not find this run. Check repository access and whether the run still exists.";
  const std::string cancel_404 =
      "GitHub could not find this workflow or branch. Check repository access and the selected ref.";
  const std::string rerun_422 =
      "GitHub rejected this rerun. Check the run's age and rerun limit on GitHub.";
  const std::string unexpected_rerun =
      "GitHub returned an unexpected rerun response. Check the run before retrying.";
  const std::string unexpected_cancel =
      "GitHub returned an unexpected cancellation response. Check the run before retrying.";
  const std::string denied =
      "GitHub denied workflow access. Check Actions write permission, organization policy, and "
      "SSO authorization.";
  struct Case {
    std::string mode;  // empty for a cancel
    std::string out;
    int exit_code;
    std::string err;
    std::optional<std::string> expected_failure;
  };
  const Case cases[] = {
      {"all", "HTTP/2.0 201 Created\r\n\r\n", 0, "", std::nullopt},
      {"failed", "HTTP/2.0 201 Created\n\n", 0, "", std::nullopt},
      {"", "HTTP/2.0 202 Accepted\n\n{}", 0, "", std::nullopt},
      {"all", "HTTP/2.0 200 OK\n", 0, "", unexpected_rerun},
      {"", "HTTP/2.0 201 Created\n", 0, "", unexpected_cancel},
      {"all", "", 1, "gh: Conflict (HTTP 409)", rerun_409},
      {"", "", 1, "gh: Conflict (HTTP 409)", cancel_409},
      {"failed", "", 1, "gh: Not Found (HTTP 404)", rerun_404},
      {"", "", 1, "gh: Not Found (HTTP 404)", cancel_404},
      {"all", "", 1, "gh: Unprocessable (HTTP 422)", rerun_422},
      {"all", "", 1, "HTTP 403: Resource not accessible by integration", denied},
  };
  for (const auto& c : cases) {
    testing::HostingHarness harness;
    const std::string action =
        c.mode.empty() ? "cancel" : (c.mode == "all" ? "rerun" : "rerun-failed-jobs");
    harness.gh.answer(post(action), c.out, c.exit_code, c.err);
    const auto answer =
        c.mode.empty()
            ? harness.call("cancel_hosting_workflow_run", {{"repository", "o/r"}, {"runId", 9}})
            : harness.call("rerun_hosting_workflow_run",
                           {{"repository", "o/r"}, {"runId", 9}, {"mode", c.mode}});
    if (c.expected_failure) {
      EXPECT_EQ(answer, std::unexpected(*c.expected_failure)) << action << " " << c.out << c.err;
    } else {
      ASSERT_TRUE(answer) << answer.error();
      EXPECT_TRUE(answer->is_null());
    }
    EXPECT_EQ(harness.gh.calls(), testing::Calls{post(action)});
  }
}

TEST(RunActions, ObservationsNameTheOutcome) {
  const std::string rerun_unverified =
      "GitHub workflow rerun could not be verified. Check CLI support, sign-in, Actions write "
      "access, and run eligibility.";
  struct Case {
    std::string mode;
    std::string shell;
    std::string id;
    CapabilityStatus status;
    std::string detail;
  };
  const Case cases[] = {
      {"failed", "printf 'HTTP/2.0 201 Created\\n'", "gh_workflow_rerun_failed",
       CapabilityStatus::Supported, "GitHub accepted a workflow run rerun."},
      {"all", "printf 'HTTP/2.0 204 No Content\\n'", "gh_workflow_rerun",
       CapabilityStatus::Unverified, "GitHub rerun returned an unexpected status line."},
      {"all", "echo 'unknown flag: --include' >&2; exit 1", "gh_workflow_rerun",
       CapabilityStatus::Unsupported, rerun_unverified},
      {"all", "exec sleep 1000", "gh_workflow_rerun", CapabilityStatus::Unverified,
       rerun_unverified},
      {"", "printf 'HTTP/2.0 202 Accepted\\n'", "gh_workflow_cancel", CapabilityStatus::Supported,
       "GitHub accepted a workflow run cancellation."},
  };
  for (const auto& c : cases) {
    testing::HostingHarness harness(c.shell.starts_with("exec sleep") ? testing::short_gh_limits()
                                                                 : hosting::GhRunLimits{});
    const std::string action =
        c.mode.empty() ? "cancel" : (c.mode == "all" ? "rerun" : "rerun-failed-jobs");
    harness.gh.script(post(action), c.shell);
    (void)(c.mode.empty()
               ? harness.call("cancel_hosting_workflow_run", {{"repository", "o/r"}, {"runId", 9}})
               : harness.call("rerun_hosting_workflow_run",
                              {{"repository", "o/r"}, {"runId", 9}, {"mode", c.mode}}));
    EXPECT_EQ(testing::verdict(harness.observation(c.id)), std::pair(c.status, c.detail))
        << c.shell;
  }
}

}  // namespace
}  // namespace quorvanta::hosting
