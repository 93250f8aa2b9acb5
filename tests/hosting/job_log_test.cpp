#include <gtest/gtest.h>

#include "hosting/hosting_harness.hpp"

namespace quorvanta::hosting {
namespace {

using tool_compatibility::CapabilityStatus;

const std::vector<std::string> kLogCall = {"run", "view", "42", "--job", "7", "--log", "--repo", "o/r"};
const Json kJobLogArguments = {{"provider", "github"}, {"repository", "o/r"}, {"runId", 42}, {"jobId", 7}};

TEST(JobLog, KeepsTheEndOfTheLog) {
  struct Case {
    std::size_t size;
    bool truncated;
  };
  for (const auto& c : {Case{0, false}, Case{65'536, false}, Case{65'537, true},
                        Case{6'000'000, true}}) {
    testing::HostingHarness harness;
    // The first byte differs, so a kept first byte would show.
    harness.gh.script(kLogCall, c.size == 0 ? "exit 0" : "printf b; " + testing::shell_bytes(c.size - 1));
    const auto answer = harness.call("query_hosting_job_log", kJobLogArguments);
    ASSERT_TRUE(answer) << answer.error();
    const std::string expected = c.truncated ? std::string(65'536, 'a')
                                 : c.size == 0 ? std::string()
                                               : "b" + std::string(c.size - 1, 'a');
    EXPECT_EQ((*answer)["text"], expected) << c.size;
    EXPECT_EQ((*answer)["truncated"], c.truncated) << c.size;
  }
}

TEST(JobLog, ACutCharacterBecomesAReplacementCharacter) {
  testing::HostingHarness harness;
  // "é" (two bytes) at the very start of a log one byte too long: its first
  // byte is cut away and its second stands alone.
  harness.gh.script(kLogCall, "printf '\\303\\251'; " + testing::shell_bytes(65'535));
  const auto answer = harness.call("query_hosting_job_log", kJobLogArguments);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["text"], "\xEF\xBF\xBD" + std::string(65'535, 'a'));
  EXPECT_EQ((*answer)["truncated"], true);
}

TEST(JobLog, FailuresAndTheirObservations) {
  struct Case {
    std::string shell;
    std::string expected;
    CapabilityStatus status;
  };
  const std::string unverified =
      "Job logs could not be verified; check run state, access, network, or log retention.";
  const Case cases[] = {
      {"echo 'UNKNOWN FLAG: --log' >&2; exit 1", "This GitHub CLI does not support job log viewing.",
       CapabilityStatus::Unsupported},
      {"echo 'HTTP 410: logs expired' >&2; exit 1",
       "GitHub could not return this job log. It may still be running, expired, or inaccessible.",
       CapabilityStatus::Unverified},
      {"exec sleep 1000", "GitHub job log request timed out.", CapabilityStatus::Unverified},
  };
  for (const auto& c : cases) {
    testing::HostingHarness harness(c.shell.starts_with("exec sleep") ? testing::short_gh_limits()
                                                                 : hosting::GhRunLimits{});
    harness.gh.script(kLogCall, c.shell);
    EXPECT_EQ(harness.call("query_hosting_job_log", kJobLogArguments), std::unexpected(c.expected));
    const auto observation = harness.observation("gh_workflow_job_log");
    ASSERT_TRUE(observation) << c.shell;
    EXPECT_EQ(observation->status, c.status) << c.shell;
    if (c.status == CapabilityStatus::Unsupported) {
      EXPECT_EQ(observation->detail, "GitHub CLI does not support the job log command.");
    } else {
      EXPECT_EQ(observation->detail, unverified);
    }
  }
}

}  // namespace
}  // namespace quorvanta::hosting
