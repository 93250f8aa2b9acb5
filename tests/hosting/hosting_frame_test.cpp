// The checks every hosting command makes before any `gh` run, in their order,
// through the full command registry the window uses.

#include <gtest/gtest.h>

#include "hosting/gh_stand_in.hpp"
#include "support/process_scopes.hpp"
#include "support/test_app.hpp"
#include "tool_compatibility/observations.hpp"
#include "tool_configuration/tool_configuration.hpp"

namespace quorvanta::commands {
namespace {

// One call and the error it must give. `expected` is the whole message in the first test below but
// only its beginning in the second.
struct Case {
  const char* command;
  Json arguments;
  std::string expected;
};

// The order is shown by giving several bad arguments at once: the message returned tells which
// check came first. A "gitlab" provider with the repository "not a slug" gets the provider
// message, and "o/.." with run ID 0 gets the repository message.
TEST(HostingFrame, ChecksRunInOrderAndRefuseBeforeAnyGhRun) {
  testing::GhStandIn gh;
  testing::TestApp app;
  // The provider must match exactly, so "GitHub" and "github " with a trailing blank are both
  // refused. The rerun rows walk through three checks: "o r" with run ID 0 and mode "x" stops at
  // the repository, "o/r" with run ID 0 stops at the ID, and only run ID 9 gets as far as the
  // mode.
  const Case cases[] = {
      {"query_hosting_repository", {{"provider", "gitlab"}, {"repository", "not a slug"}},
       "GitLab API access is not available yet."},
      {"query_hosting_repository", {{"provider", "GitHub"}, {"repository", "o/r"}},
       "Unsupported hosting provider."},
      {"query_hosting_repository", {{"provider", "github "}, {"repository", "o/r"}},
       "Unsupported hosting provider."},
      {"query_hosting_repository", {{"provider", "github"}, {"repository", "o/r/x"}},
       "Unsupported GitHub repository mapping."},
      {"query_hosting_run_details",
       {{"provider", "github"}, {"repository", "o/.."}, {"runId", 0}, {"includeWorkflowSource", true}},
       "Unsupported GitHub repository mapping."},
      {"query_hosting_run_details",
       {{"provider", "github"}, {"repository", "o/r"}, {"runId", 0}, {"includeWorkflowSource", true}},
       "Unsupported workflow run ID."},
      {"query_hosting_job_log",
       {{"provider", "gitlab"}, {"repository", "o/r"}, {"runId", 0}, {"jobId", 0}},
       "GitLab API access is not available yet."},
      {"query_hosting_job_log",
       {{"provider", "github"}, {"repository", ""}, {"runId", 0}, {"jobId", 0}},
       "Unsupported GitHub repository mapping."},
      {"query_hosting_job_log",
       {{"provider", "github"}, {"repository", "o/r"}, {"runId", 5}, {"jobId", 0}},
       "Unsupported workflow run or job ID."},
      {"query_hosting_job_log",
       {{"provider", "github"}, {"repository", "o/r"}, {"runId", 0}, {"jobId", 5}},
       "Unsupported workflow run or job ID."},
      {"rerun_hosting_workflow_run", {{"repository", "o r"}, {"runId", 0}, {"mode", "x"}},
       "Unsupported GitHub repository mapping."},
      {"rerun_hosting_workflow_run", {{"repository", "o/r"}, {"runId", 0}, {"mode", "rerun"}},
       "Unsupported workflow run ID."},
      {"rerun_hosting_workflow_run", {{"repository", "o/r"}, {"runId", 9}, {"mode", "rerun"}},
       "Unsupported workflow rerun mode."},
      {"rerun_hosting_workflow_run",
       {{"repository", "o/r"}, {"runId", 9}, {"mode", "rerun-failed-jobs"}},
       "Unsupported workflow rerun mode."},
      {"rerun_hosting_workflow_run", {{"repository", "o/r"}, {"runId", 9}, {"mode", "Failed"}},
       "Unsupported workflow rerun mode."},
      {"cancel_hosting_workflow_run", {{"repository", "o/r"}, {"runId", 0}},
       "Unsupported workflow run ID."},
      {"cancel_hosting_workflow_run", {{"repository", "o"}, {"runId", 0}},
       "Unsupported GitHub repository mapping."},
  };
  for (const auto& c : cases) {
    // Comparing with `std::unexpected` fails for a successful answer as well as for a different
    // message. The streamed command and arguments identify the failing row, and the loop goes on
    // to the others.
    EXPECT_EQ(app.call(c.command, c.arguments), std::unexpected(c.expected))
        << c.command << " " << c.arguments.dump();
  }
  // `calls()` leaves out `--version` probes, so this shows that no other `gh` command was run.
  EXPECT_TRUE(gh.calls().empty());
  for (const char* id : {"gh_api_json", "gh_workflow_run_details", "gh_workflow_job_log",
                         "gh_workflow_rerun", "gh_workflow_rerun_failed", "gh_workflow_cancel"}) {
    EXPECT_FALSE(tool_compatibility::observation("gh", gh.executable().string(), id)) << id;
  }
}

TEST(HostingFrame, IllTypedArgumentsAreRejectedByTheBridge) {
  testing::TestApp app;
  // The rows give a string, a negative number and a fraction for `runId`, and leave out a required
  // key. Where the type is wrong, the expected text stops after the colon, leaving the wording of
  // the parser's reason open; the missing key's message is spelled out further.
  const Case cases[] = {
      {"query_hosting_run_details",
       {{"provider", "github"}, {"repository", "o/r"}, {"runId", "12"}, {"includeWorkflowSource", true}},
       "invalid args `runId` for command `query_hosting_run_details`: "},
      {"cancel_hosting_workflow_run", {{"repository", "o/r"}, {"runId", -3}},
       "invalid args `runId` for command `cancel_hosting_workflow_run`: "},
      {"query_hosting_run_details", {{"provider", "github"}, {"repository", "o/r"}, {"runId", 12}},
       "invalid args `includeWorkflowSource` for command `query_hosting_run_details`: command "
       "query_hosting_run_details missing required key includeWorkflowSource"},
      {"query_hosting_job_log",
       {{"provider", "github"}, {"repository", "o/r"}, {"runId", 1.5}, {"jobId", 2}},
       "invalid args `runId` for command `query_hosting_job_log`: "},
  };
  for (const auto& c : cases) {
    const auto answer = app.call(c.command, c.arguments);
    // This has to be an ASSERT: reading `error()` from an answer that holds a value is undefined,
    // so the test must stop here if a call is accepted.
    ASSERT_FALSE(answer) << c.arguments.dump();
    EXPECT_TRUE(answer.error().starts_with(c.expected)) << answer.error();
  }
}

TEST(HostingFrame, WithoutGhTheJobSaysSoAndRecordsNothing) {
  const quorvanta::testing::ScopedToolConfiguration held_by_the_process;
  testing::GhStandIn gh;
  // A configured path that names no file: no search on PATH then.
  tool_configuration::initialize(gh.directory() / "config");
  // Set after `initialize` and before the app exists. The temporary returned by `lock()` lasts
  // only until the end of this statement, so it is gone by the time the calls below run.
  tool_configuration::state()->get().lock()->config.gh_path = gh.directory() / "missing/gh";
  testing::TestApp app;
  const std::string not_found = "GitHub CLI was not found. Install gh and sign in to github.com.";
  EXPECT_EQ(app.call("query_hosting_repository", {{"provider", "github"}, {"repository", "o/r"}}),
            std::unexpected(not_found));
  EXPECT_EQ(app.call("cancel_hosting_workflow_run", {{"repository", "o/r"}, {"runId", 4}}),
            std::unexpected(not_found));
  EXPECT_TRUE(gh.calls().empty());
  EXPECT_FALSE(tool_compatibility::observation("gh", gh.executable().string(), "gh_api_json"));
  // The configuration is reached through a free function rather than owned by this test, so the
  // path is cleared explicitly. The checks above are all EXPECTs, which do not return early, so a
  // failed one cannot skip this line.
  tool_configuration::state()->get().lock()->config.gh_path.reset();
}

}  // namespace
}  // namespace quorvanta::commands
