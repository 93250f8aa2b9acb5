/*
 * Exercises the diagnostics log from its on/off switch to the bytes of a line. A typical test
 * calls initialize with a configuration directory and arguments, marks the present end of the log
 * with a capture, writes events and compares the lines added since. The switch and the log's place
 * are state of the whole process, so each test that calls initialize first holds a
 * ScopedDiagnosticsSwitches. The line format and the timestamps are also checked directly, without
 * a log.
 */
#include <gtest/gtest.h>

#include <thread>

#include <fmt/format.h>

#include "app_diagnostics/app_diagnostics.hpp"
#include "app_diagnostics/log_line.hpp"
#include "support/clock.hpp"
#include "support/diagnostics_capture.hpp"
#include "support/temp_directory.hpp"
#include "support/test_app.hpp"
#include "support/process_scopes.hpp"

namespace quorvanta::app_diagnostics {
namespace {

using testing::read_file;
using testing::TempDirectory;
using testing::write_file;

// Diagnostics lines are cut at this many bytes.
constexpr std::size_t kLongestLine = 16'384;

// The first argument is the program's own name; without "-v" the switch file decides whether
// diagnostics start on.
const std::vector<std::string> kPlainArguments = {"quorvanta"};
const std::vector<std::string> kVerboseArguments = {"quorvanta", "-v"};

// The first set-up of a process fixes the log's directory, so each test finds
// the configuration directory in use and reads only the lines it wrote: its
// answer is the same alone, after other tests, or in any order beside them.
std::filesystem::path configuration_in_use() {
  return app_diagnostics::log_file_path().value().parent_path().parent_path();
}

// Reads the log from its start, unlike a capture, which gives the lines added after it was taken.
// The line ends are dropped.
std::vector<std::string> whole_log(const std::filesystem::path& log_file) {
  std::vector<std::string> lines;
  std::istringstream in(read_file(log_file));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct SwitchCase {
  const char* name;
  // None means that no file is written at all, which is a different case from an empty file.
  std::optional<std::string> content;
  bool enabled;
};
// GoogleTest finds this by argument-dependent lookup and prints the case by name instead of
// dumping its bytes.
void PrintTo(const SwitchCase& c, std::ostream* out) { *out << c.name; }


class SwitchFile : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(SwitchFile, DecidesWhetherDiagnosticsStartOn) {
  const quorvanta::testing::ScopedDiagnosticsSwitches diagnostics_switches;
  TempDirectory config;
  if (GetParam().content) write_file(config / "app-diagnostics-enabled", *GetParam().content);
  initialize(config.path(), kPlainArguments);
  EXPECT_EQ(enabled(), GetParam().enabled);
}

// White space around the word is ignored, but the word itself must be exactly "true" in lower
// case. Other content, a stray invalid byte after the word, an empty file and a missing file all
// leave diagnostics off.
INSTANTIATE_TEST_SUITE_P(Table, SwitchFile,
                         ::testing::Values(SwitchCase{"PaddedTrue", "  true\n", true},
                                           SwitchCase{"Capitals", "TRUE", false},
                                           SwitchCase{"Yes", "yes", false},
                                           SwitchCase{"One", "1", false},
                                           SwitchCase{"Empty", "", false},
                                           SwitchCase{"InvalidUtf8", "true\xff", false},
                                           SwitchCase{"Missing", std::nullopt, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AppDiagnostics, VerboseArgumentKeepsDiagnosticsOnWhateverTheInterfaceSays) {
  const quorvanta::testing::ScopedDiagnosticsSwitches diagnostics_switches;
  TempDirectory config;
  const std::vector<std::string> arguments = {"quorvanta", "/some/repo", "-v"};
  initialize(config.path(), arguments);
  EXPECT_TRUE(enabled());

  testing::TestApp app;
  // The answer does not echo the argument: it is true here for a request to turn off, and false in
  // the test below for a request to turn on.
  EXPECT_EQ(app.call("configure_app_diagnostics", {{"enabled", false}}).value(), Json(true));
  // The request is still saved, though "-v" overrides it for this run. It is saved beside the log
  // in use, which need not be this test's `config`.
  EXPECT_EQ(read_file(configuration_in_use() / "app-diagnostics-enabled"), "false");
  EXPECT_TRUE(enabled());
}

TEST(AppDiagnostics, OnlyTheExactVerboseFlagCounts) {
  const quorvanta::testing::ScopedDiagnosticsSwitches diagnostics_switches;
  TempDirectory config;
  const std::vector<std::string> arguments = {"quorvanta", "--verbose", "-vv", "-V"};
  initialize(config.path(), arguments);
  EXPECT_FALSE(enabled());
}

TEST(AppDiagnostics, TurningOnPersistsTheSwitchForTheNextStart) {
  const quorvanta::testing::ScopedDiagnosticsSwitches diagnostics_switches;
  TempDirectory config;
  initialize(config.path(), kPlainArguments);
  const auto configuration = configuration_in_use();
  // With the directory gone, finding it again below proves that the command itself creates it.
  std::filesystem::remove_all(configuration / "logs");
  testing::TestApp app;
  EXPECT_EQ(app.call("configure_app_diagnostics", {{"enabled", true}}).value(), Json(false));
  EXPECT_TRUE(std::filesystem::is_directory(configuration / "logs"));
  EXPECT_EQ(read_file(configuration / "app-diagnostics-enabled"), "true");
  EXPECT_TRUE(enabled());
}

TEST(AppDiagnostics, WritesNothingWhileOff) {
  const quorvanta::testing::ScopedDiagnosticsSwitches diagnostics_switches;
  TempDirectory config;
  initialize(config.path(), kPlainArguments);
  // Taken after initialize and before the first log call, so that earlier lines of the shared log
  // are left out and this test's own are kept.
  const auto capture = testing::DiagnosticsCapture::from_now(config.path());
  log("app_start", "version=1");
  EXPECT_TRUE(capture.lines().empty());
}

// A control character in any field is escaped, so no field can forge a line.
TEST(AppDiagnostics, LinesCarryTimeKeyAndMessageWithControlCharactersEscaped) {
  const quorvanta::testing::ScopedDiagnosticsSwitches diagnostics_switches;
  TempDirectory config;
  initialize(config.path(), kVerboseArguments);
  const auto capture = testing::DiagnosticsCapture::from_now(config.path());
  log("app_start", "version=1.1.3");
  log("odd_event", "path=a\n2026-01-01T00:00:00Z app_start version=forged\r\t\x1b[2J\x7f");
  log("odd\nkey", "tab=\t");
  const auto lines = capture.lines();
  // Three calls give three lines, although the second message and the third key each contain a
  // newline.
  ASSERT_EQ(lines.size(), 3u);
  // Stamp 20, space 1, "app_start" 9, space 1 and "version=1.1.3" 13 make 44 bytes, without the
  // line end.
  EXPECT_EQ(lines[0].size(), 20u + 1 + 9 + 1 + 13);
  EXPECT_EQ(lines[0][4], '-');
  // In "YYYY-MM-DDTHH:MM:SSZ" the Z has index 19, so the comparison starts there and leaves out
  // the part that depends on the clock.
  EXPECT_EQ(lines[0].substr(19), "Z app_start version=1.1.3");
  EXPECT_TRUE(lines[1].ends_with(
      " odd_event path=a\\n2026-01-01T00:00:00Z app_start version=forged\\r\\t\\x1b[2J\\x7f"))
      << lines[1];
  EXPECT_TRUE(lines[2].ends_with(" odd\\nkey tab=\\t")) << lines[2];
}

TEST(AppDiagnostics, LinesHoldNoUserInfoOfUrlsAndOnlyItsOwnerReadsTheLog) {
  const quorvanta::testing::ScopedDiagnosticsSwitches diagnostics_switches;
  TempDirectory config;
  initialize(config.path(), kVerboseArguments);
  const auto capture = testing::DiagnosticsCapture::from_now(config.path());
  // User info is masked whole, whether it is a user with a password, a lone name or a token, and
  // also in an address without a scheme. The value of the `token` parameter is masked while its
  // name stays.
  log("slow_git_command",
      "git fetch ssh://git:secret@h/r ftp://me@h/r https://t@h/r me:pw@h:r https://h/r?token=t");
  const auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].ends_with(" slow_git_command git fetch ssh://***@h/r ftp://***@h/r "
                                 "https://***@h/r ***@h:r https://h/r?token=***"))
      << lines[0];
  EXPECT_EQ(std::filesystem::status(capture.path().parent_path()).permissions(),
            std::filesystem::perms(0700));
  EXPECT_EQ(std::filesystem::status(capture.path()).permissions(), std::filesystem::perms(0600));
}

TEST(AppDiagnostics, RotatesOnceTheLogReachesItsLimit) {
  const quorvanta::testing::ScopedDiagnosticsSwitches diagnostics_switches;
  TempDirectory config;
  initialize(config.path(), kVerboseArguments);
  // The log in use is replaced whole: nothing earlier is read back.
  const auto log_path = *app_diagnostics::log_file_path();
  const auto rotated_path = log_path.parent_path() / "app-diagnostics.log.1";
  std::filesystem::create_directories(log_path.parent_path());
  // One byte short of 2,588,672. The size is looked at before a line is written, so the first
  // event is still appended: its 37 bytes, line end included, bring the file to 2,588,708, and the
  // next event finds it over the limit.
  write_file(log_path, std::string(2'588'671, 'x'));
  write_file(rotated_path, "old generation");

  log("first_event", "a=1");  // below the limit: appended
  EXPECT_FALSE(read_file(rotated_path).starts_with("x"));
  EXPECT_GT(std::filesystem::file_size(log_path), 2'588'672u);

  log("second_event", "b=2");  // over it: the old log becomes .log.1 first
  // The rotated file now holds the x's and the first event, so the previous "old generation"
  // content was replaced, not kept as a further generation.
  const auto rotated = read_file(rotated_path);
  EXPECT_TRUE(rotated.starts_with("xxxx"));
  EXPECT_NE(rotated.find(" first_event a=1\n"), std::string::npos);
  const auto fresh = whole_log(log_path);
  ASSERT_EQ(fresh.size(), 1u);
  EXPECT_TRUE(fresh[0].ends_with(" second_event b=2"));
}

TEST(AppDiagnostics, ConcurrentWritersNeverInterleave) {
  const quorvanta::testing::ScopedDiagnosticsSwitches diagnostics_switches;
  TempDirectory config;
  initialize(config.path(), kVerboseArguments);
  const auto capture = testing::DiagnosticsCapture::from_now(config.path());
  constexpr int kThreads = 8;
  constexpr int kEvents = 200;
  {
    // The inner block ends the life of the jthreads, which joins them; the lines below are read
    // after the last writer is done.
    std::vector<std::jthread> writers;
    for (int t = 0; t < kThreads; ++t) {
      // `t` is captured by value, since the loop changes it while the threads run.
      writers.emplace_back([t] {
        for (int e = 0; e < kEvents; ++e) log("writer_event", fmt::format("thread={} event={}", t, e));
      });
    }
  }
  const auto lines = capture.lines();
  // 8 threads with 200 events each must give 1,600 lines: a lost line lowers the count, and two
  // run together do so too.
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kEvents));
  for (const auto& line : lines) {
    EXPECT_NE(line.find(" writer_event thread="), std::string::npos) << line;
  }
}

TEST(LogLine, CutsLongLinesOnACharacterBoundary) {
  const std::string stamp = "2026-03-01T09:05:07Z";
  // 20 + 1 + 3 + 1 = 25 bytes, so a message of 16,359 bytes fills a line to exactly 16,384 and is
  // left whole.
  const std::size_t fixed = stamp.size() + 1 + 3 + 1;  // "<stamp> key "
  const std::string exact(kLongestLine - fixed, 'a');
  EXPECT_EQ(format_line(stamp, "key", exact).size(), kLongestLine);

  const std::string longer(kLongestLine - fixed + 1, 'a');
  const auto cut = format_line(stamp, "key", longer);
  // One byte too many cuts the line to 16,372 bytes and adds the 12 bytes of " [truncated]", which
  // gives 16,384 again: the marker counts towards the limit.
  EXPECT_EQ(cut.size(), 16'372u + 12u);
  EXPECT_TRUE(cut.ends_with("a [truncated]"));

  // A three-byte character straddling byte 16,372 is dropped whole.
  std::string straddling(16'372 - fixed - 1, 'a');
  straddling += "\xE2\x82\xAC";  // the euro sign, bytes 16,371 to 16,373
  straddling += std::string(100, 'b');
  const auto dropped = format_line(stamp, "key", straddling);
  EXPECT_EQ(dropped.size(), 16'371u + 12u);
  EXPECT_TRUE(dropped.ends_with("a [truncated]"));
}

TEST(UtcTimestamp, FollowsTheCalendar) {
  EXPECT_EQ(support::clock::utc_timestamp(0), "1970-01-01T00:00:00Z");
  // Times before the epoch are held at the epoch.
  EXPECT_EQ(support::clock::utc_timestamp(-5), "1970-01-01T00:00:00Z");
  EXPECT_EQ(support::clock::utc_timestamp(1'709'251'199), "2024-02-29T23:59:59Z");
  // 2000 is a leap year although it is a century, because 400 divides it.
  EXPECT_EQ(support::clock::utc_timestamp(951'782'400), "2000-02-29T00:00:00Z");
  EXPECT_EQ(support::clock::utc_timestamp(4'102'444'800), "2100-01-01T00:00:00Z");
}

TEST(UpdateCheckDiagnostic, RecordsOnlyKnownSourcesAndOutcomes) {
  const quorvanta::testing::ScopedDiagnosticsSwitches diagnostics_switches;
  TempDirectory config;
  initialize(config.path(), kVerboseArguments);
  const auto capture = testing::DiagnosticsCapture::from_now(config.path());
  testing::TestApp app;
  // The second pair fails on the capital letter of its outcome and the third on its source. Both
  // are answered with null like the accepted ones, so the log alone shows that they were ignored.
  const std::pair<const char*, const char*> calls[] = {
      {"manual", "available"}, {"manual", "Available"}, {"auto", "error"}, {"periodic", "not_available"}};
  for (const auto& [source, outcome] : calls) {
    EXPECT_EQ(app.call("record_update_check_diagnostic", {{"source", source}, {"outcome", outcome}})
                  .value(),
              Json(nullptr));
  }
  const auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].ends_with(" update_check source=manual outcome=available"));
  EXPECT_TRUE(lines[1].ends_with(" update_check source=periodic outcome=not_available"));
}

}  // namespace
}  // namespace quorvanta::app_diagnostics
