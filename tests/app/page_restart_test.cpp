#include <gtest/gtest.h>

#include <string>

#include "app/interface_origin.hpp"
#include "app/page_restart.hpp"
#include "support/diagnostics_capture.hpp"
#include "support/temp_directory.hpp"

namespace quorvanta::app {
namespace {

struct EndCase {
  const char* name;
  PageEnd end;
  const char* reason;
};
void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class PageRestart : public ::testing::TestWithParam<EndCase> {};

TEST_P(PageRestart, LoadsTheInterfaceAgainSayingWhyAndLogsIt) {
  testing::TempDirectory configuration;
  const testing::DiagnosticsCapture log(configuration.path());
  const std::string uri = restart_page(GetParam().end);

  EXPECT_EQ(uri, std::string("quorvanta://app/?restarted=") + GetParam().reason);
  EXPECT_TRUE(is_interface_uri(uri));
  const auto lines = log.lines("web_process_terminated");
  ASSERT_EQ(lines.size(), 1u) << log.text();
  EXPECT_NE(lines[0].find(std::string("reason=") + GetParam().reason + " action=reload"), std::string::npos)
      << lines[0];
}

INSTANTIATE_TEST_SUITE_P(Table, PageRestart,
                         ::testing::Values(EndCase{"Crashed", PageEnd::Crashed, "crashed"},
                                           EndCase{"OverMemoryLimit", PageEnd::ExceededMemoryLimit,
                                                   "exceeded_memory_limit"},
                                           EndCase{"EndedOnRequest", PageEnd::EndedOnRequest,
                                                   "ended_on_request"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvanta::app
