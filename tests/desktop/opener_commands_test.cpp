#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app_diagnostics/app_diagnostics.hpp"
#include "desktop/openers.hpp"
#include "desktop/recording_programs.hpp"
#include "support/own_process.hpp"
#include "support/scoped_environment.hpp"
#include "support/temp_directory.hpp"
#include "support/test_app.hpp"
#include "support/process_scopes.hpp"

namespace quorvanta::desktop {
namespace {

using Calls = std::vector<std::vector<std::string>>;

// The diagnostics log's directory is chosen once per process: a test that
// sets it cannot run after an earlier test in its process did. The reason to
// skip for, then.
std::optional<std::string> log_directory_chosen_earlier() {
  const auto chosen = app_diagnostics::log_file_path();
  if (!chosen) return std::nullopt;
  return std::string(testing::kNeedsItsOwnProcess) + ": an earlier test put the diagnostics log at " +
         chosen->string();
}

struct DesktopOpeners : ::testing::Test {
  testing::RecordingPrograms programs;
  testing::TestApp app;

  void SetUp() override { programs.install("xdg-open"); }
};

TEST_F(DesktopOpeners, ExternalUrlOpensTheNormalisedAddress) {
  const auto answer = app.call("open_external_url", {{"url", " HTTPS://Example.COM"}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, Json(nullptr));
  EXPECT_EQ(programs.wait_for_calls(1), (Calls{{"https://example.com/"}}));
}

TEST_F(DesktopOpeners, RefusedAddressesStartNothing) {
  for (const std::string& url : std::vector<std::string>{
           "ftp://example.com/", "mailto:a@example.com", "https://user:pass@example.com/",
           "https://example.com/\n", "https://example.com/" + std::string(4077, 'a')}) {
    const auto answer = app.call("open_external_url", {{"url", url}});
    ASSERT_FALSE(answer) << url;
    EXPECT_EQ(answer.error(), "unsupported external URL");
  }
  for (const std::string url :
       {"http://github.com/o/r", "https://api.github.com/o/r", "https://example.com/"}) {
    const auto answer = app.call("open_hosting_url", {{"url", url}});
    ASSERT_FALSE(answer) << url;
    EXPECT_EQ(answer.error(), "unsupported hosting provider URL");
  }
  for (const std::string& url :
       std::vector<std::string>{std::string(kSupportUrl) + "/", "HTTPS://quorvanta.app/support"}) {
    const auto answer = app.call("open_support_url", {{"url", url}});
    ASSERT_FALSE(answer) << url;
    EXPECT_EQ(answer.error(), "unsupported support URL");
  }
  // One accepted call afterwards: by the time it is recorded, nothing else was.
  ASSERT_TRUE(app.call("open_external_url", {{"url", "https://example.com/done"}}));
  EXPECT_EQ(programs.wait_for_calls(1), (Calls{{"https://example.com/done"}}));
}

TEST_F(DesktopOpeners, HostingAndSupportPagesOpen) {
  ASSERT_TRUE(app.call("open_hosting_url", {{"url", "https://GitHub.com:8443/o/r?tab=1"}}));
  ASSERT_TRUE(app.call("open_hosting_url", {{"url", "https://gitlab.com"}}));
  ASSERT_TRUE(app.call("open_support_url", {{"url", std::string(kSupportUrl)}}));
  auto calls = programs.wait_for_calls(3);
  std::ranges::sort(calls);
  EXPECT_EQ(calls, (Calls{{"https://github.com:8443/o/r?tab=1"},
                          {"https://gitlab.com/"},
                          {std::string(kSupportUrl)}}));
}

TEST(DesktopOpenerMissing, EachOpenerNamesWhatItCouldNotOpen) {
  testing::TempDirectory empty;
  testing::ScopedEnvironment environment;
  environment.set("PATH", empty.path().string());
  testing::TestApp app;
  const auto external = app.call("open_external_url", {{"url", "https://example.com/"}});
  const auto hosting = app.call("open_hosting_url", {{"url", "https://github.com/"}});
  const auto support = app.call("open_support_url", {{"url", std::string(kSupportUrl)}});
  ASSERT_FALSE(external);
  ASSERT_FALSE(hosting);
  ASSERT_FALSE(support);
  EXPECT_EQ(external.error(),
            "could not open external URL: No such file or directory (os error 2)");
  EXPECT_EQ(hosting.error(),
            "could not open hosting provider URL: No such file or directory (os error 2)");
  EXPECT_EQ(support.error(), "could not open support URL: No such file or directory (os error 2)");
}

TEST(DesktopDiagnosticsLog, WithoutALogDirectoryThereIsNoPath) {
  if (const auto earlier = log_directory_chosen_earlier()) GTEST_SKIP() << *earlier;
  testing::TestApp app;
  EXPECT_EQ(app.call("app_diagnostics_log_path").value(), Json(nullptr));
  const auto opened = app.call("open_app_diagnostics_log");
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), "could not resolve app diagnostics log path");
}

TEST_F(DesktopOpeners, DiagnosticsLogIsCreatedEmptyAndOpenedWhileDiagnosticsAreOff) {
  if (const auto earlier = log_directory_chosen_earlier()) GTEST_SKIP() << *earlier;
  testing::TempDirectory config;
  const quorvanta::testing::ScopedDiagnosticsSwitches diagnostics_switches;
  app_diagnostics::initialize(config.path(), std::vector<std::string>{"quorvanta"});
  ASSERT_FALSE(app_diagnostics::enabled());
  const auto log = config / "logs" / "app-diagnostics.log";
  EXPECT_EQ(app.call("app_diagnostics_log_path").value(), Json(log.string()));

  // The directory is never created here.
  const auto unprepared = app.call("open_app_diagnostics_log");
  ASSERT_FALSE(unprepared);
  EXPECT_EQ(unprepared.error(),
            "could not prepare app diagnostics log: No such file or directory (os error 2)");

  std::filesystem::create_directories(log.parent_path());
  ASSERT_TRUE(app.call("open_app_diagnostics_log"));
  EXPECT_EQ(programs.wait_for_calls(1), (Calls{{log.string()}}));
  EXPECT_TRUE(std::filesystem::is_regular_file(log));
  EXPECT_EQ(std::filesystem::file_size(log), 0u);
}

}  // namespace
}  // namespace quorvanta::desktop
