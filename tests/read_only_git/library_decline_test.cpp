#include <gtest/gtest.h>

#include <string>

#include "app_diagnostics/app_diagnostics.hpp"
#include "read_only_git/library.hpp"
#include "support/diagnostics_capture.hpp"
#include "support/fifo.hpp"
#include "support/git_fixture.hpp"
#include "support/scoped_environment.hpp"
#include "support/temp_directory.hpp"
#include "support/process_scopes.hpp"

namespace quorvanta::read_only_git {
namespace {

// The library is not handed a repository whose ignore file is a FIFO; the
// reason for declining names the file, in the answer and in the log.
TEST(LibraryDecline, NamesTheFileThatWouldStallTheRead) {
  testing::ScopedEnvironment environment;
  environment.unset_git_variables();
  testing::TempDirectory configuration;
  const std::string arguments[] = {"quorvanta", "-v"};
  const quorvanta::testing::ScopedDiagnosticsSwitches diagnostics_switches;
  app_diagnostics::initialize(configuration.path(), arguments);
  const auto log = testing::DiagnosticsCapture::from_now(configuration.path());
  testing::GitFixture repo;
  repo.commit("first", {{"a.txt", "a\n"}});
  const testing::Fifo exclude(repo.path() / ".git/info/exclude");

  const auto outcome = testing::without_waiting({&exclude}, [&] {
    auto opened = library::open_repository(repo.path());
    return opened ? std::string() : opened.error();
  });
  EXPECT_FALSE(outcome.released);
  const auto reason = exclude.path().string() + " is a FIFO, not a regular file";
  EXPECT_EQ(outcome.value, reason);
  EXPECT_NE(log.text().find(" library_read_declined repo=" + repo.path().string() + " reason=" + reason),
            std::string::npos)
      << log.text();
}

}  // namespace
}  // namespace quorvanta::read_only_git
