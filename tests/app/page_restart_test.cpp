/*
 * Tests what follows when the page's web process ends. restart_page and stopped_page are checked
 * for the address or page they return and the one line they log, and PageRestartPolicy for its
 * choice between a delayed restart and a stop. The policy receives the time of each end as an
 * argument, so a minute of ends is played through without waiting.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <variant>
#include <vector>

#include "app/interface_origin.hpp"
#include "app/page_restart.hpp"
#include "app/page_restart_policy.hpp"
#include "support/diagnostics_capture.hpp"
#include "support/temp_directory.hpp"

namespace quorvanta::app {
namespace {

// One way for the page to end, with the reason word expected both in the address and in the log
// line.
struct EndCase {
  const char* name;
  PageEnd end;
  const char* reason;
};
// GoogleTest finds this by its name and argument type, and prints the case's name instead of its
// raw bytes.
void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class PageRestart : public ::testing::TestWithParam<EndCase> {};

TEST_P(PageRestart, LoadsTheInterfaceAgainSayingWhyAndLogsIt) {
  // The directory is declared before the capture that is given its path, so it is removed only
  // after the capture has gone.
  testing::TempDirectory configuration;
  const testing::DiagnosticsCapture log(configuration.path());
  const std::string uri = restart_page(GetParam().end);

  EXPECT_EQ(uri, std::string("quorvanta://app/?restarted=") + GetParam().reason);
  // The added query must not take the address outside what counts as the interface's own.
  EXPECT_TRUE(is_interface_uri(uri));
  const auto lines = log.lines("web_process_terminated");
  ASSERT_EQ(lines.size(), 1u) << log.text();
  EXPECT_NE(lines[0].find(std::string("reason=") + GetParam().reason + " action=reload"), std::string::npos)
      << lines[0];
}

// The last argument turns each case's name into part of the test name, so names must be unique and
// made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Table, PageRestart,
                         ::testing::Values(EndCase{"Crashed", PageEnd::Crashed, "crashed"},
                                           EndCase{"OverMemoryLimit", PageEnd::ExceededMemoryLimit,
                                                   "exceeded_memory_limit"},
                                           EndCase{"EndedOnRequest", PageEnd::EndedOnRequest,
                                                   "ended_on_request"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StoppedPage, SaysTheViewStoppedOffersToLoadItAgainAndLogsIt) {
  testing::TempDirectory configuration;
  const testing::DiagnosticsCapture log(configuration.path());
  // The 4 must show up twice: in the page's sentence and as ends=4 in the log.
  const std::string page = stopped_page(PageEnd::Crashed, 4);
  EXPECT_NE(page.find("The view stopped"), std::string::npos);
  EXPECT_NE(page.find("ended 4 times within a minute"), std::string::npos);
  EXPECT_NE(page.find("<a href=\"quorvanta://app/\">Load the view again</a>"), std::string::npos);
  // Loading again is a plain link, so the page needs no script.
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_TRUE(is_interface_uri(kStoppedPageUri));
  const auto lines = log.lines("web_process_terminated");
  ASSERT_EQ(lines.size(), 1u) << log.text();
  EXPECT_NE(lines[0].find("reason=crashed action=stopped ends=4"), std::string::npos) << lines[0];
}

// Ends of the page, in milliseconds from the first, and what each decides:
// the delay before the restart, or -1 for the stopped page.
struct EndsCase {
  const char* name;
  std::vector<int> ends_at_ms;
  // Holds one entry for each entry of ends_at_ms, in the same order.
  std::vector<int> decided;
};
void PrintTo(const EndsCase& c, std::ostream* out) { *out << c.name; }

class PageRestartSpacing : public ::testing::TestWithParam<EndsCase> {};

TEST_P(PageRestartSpacing, SpacesRestartsAndStopsAPageThatKeepsEnding) {
  PageRestartPolicy policy;
  // Starting an hour after the clock's zero keeps the time one minute before the first end above
  // zero.
  const auto start = PageRestartPolicy::Clock::time_point{} + std::chrono::hours(1);
  std::vector<int> decided;
  for (const int at : GetParam().ends_at_ms) {
    const auto decision = policy.page_ended(start + std::chrono::milliseconds(at));
    // The decision holds either a Restart or something else, for which get_if gives null; that is
    // recorded as -1.
    if (const auto* restart = std::get_if<PageRestartPolicy::Restart>(&decision)) {
      decided.push_back(static_cast<int>(restart->delay.count()));
    } else {
      decided.push_back(-1);
    }
  }
  EXPECT_EQ(decided, GetParam().decided);
}

// Delays double with each end in the last minute: 250, 500, 1000, then a stop that also holds for
// a later end. An end exactly 60000 ms old no longer counts, so ends a minute apart stay at 250.
// In the last row, the end at 60500 has only those at 1000 and 59000 before it in the window, is
// therefore the third, and gets 1000.
INSTANTIATE_TEST_SUITE_P(
    Table, PageRestartSpacing,
    ::testing::Values(
        EndsCase{"OneEnd", {0}, {250}},
        EndsCase{"CrashingAtStartStopsAtTheFourth", {0, 300, 900, 2000, 5000}, {250, 500, 1000, -1, -1}},
        EndsCase{"EndsAMinuteApartAlwaysRestartAtOnce", {0, 60000, 120000, 180000, 240000},
                 {250, 250, 250, 250, 250}},
        EndsCase{"OlderEndsLeaveTheWindow", {0, 1000, 59000, 60500}, {250, 500, 1000, 1000}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PageRestartSpacing, LoadingAgainFromTheStoppedPageStartsCountingAgain) {
  PageRestartPolicy policy;
  const auto now = PageRestartPolicy::Clock::time_point{} + std::chrono::hours(1);
  // Uses up the window's restarts, all at one instant, so that the next end must stop.
  for (int end = 0; end < PageRestartPolicy::kRestartsPerWindow; ++end) policy.page_ended(now);
  EXPECT_TRUE(std::holds_alternative<PageRestartPolicy::Stop>(policy.page_ended(now)));
  EXPECT_TRUE(policy.stopped());
  policy.load_again();
  EXPECT_FALSE(policy.stopped());
  // The time has not moved, so the earlier ends would still be inside the window; getting the
  // first delay shows that load_again dropped them.
  const auto next = policy.page_ended(now);
  ASSERT_TRUE(std::holds_alternative<PageRestartPolicy::Restart>(next));
  EXPECT_EQ(std::get<PageRestartPolicy::Restart>(next).delay, PageRestartPolicy::kFirstDelay);
}

}  // namespace
}  // namespace quorvanta::app
