// The check that fails a test which leaves a process-wide choice changed:
// each kind of choice shows as a difference while it is changed, and none is
// left once the scopes that made them are gone.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "support/fixture_bundle.hpp"
#include "support/process_scopes.hpp"
#include "support/process_state.hpp"
#include "support/scoped_environment.hpp"
#include "support/temp_directory.hpp"

namespace quorvanta::testing {
namespace {

// A prefix is enough, because a difference line opens with what changed and goes on with its
// values; the test need not know those.
bool names(const std::vector<std::string>& differences, std::string_view what) {
  return std::ranges::any_of(differences,
                             [&](const std::string& line) { return line.starts_with(what); });
}

TEST(ProcessStateCheck, EachChoiceShowsWhileChangedAndNoneAfterItsScope) {
  const auto before = capture_process_state();
  {
    // The scopes end in reverse order, so the directory is deleted last, after everything pointed
    // into it has been put back.
    TempDirectory directory;
    ScopedEnvironment environment;
    ScopedToolConfiguration tool_configuration_scope;
    ScopedPortableGit portable_git;
    ScopedDiagnosticsSwitches diagnostics;
    environment.set("QUORVANTA_PROCESS_STATE_PROBE", "set");
    tool_configuration::initialize(directory / "config");
    tool_configuration::state()->get().lock()->config.gh_path = directory / "gh";
    write_fixture_bundle(directory / "resources/bundled-git");
    bundled_git::initialize(directory / "resources", fixture_manifest());
    // The opposite of the captured setting is chosen, here and for slow run logging below. A fixed
    // value could equal the one the process started with and show no difference.
    app_diagnostics::put_back({.enabled = !before.values.at("diagnostics").starts_with("on"),
                               .verbose = false});
    git_command::set_slow_git_logging_enabled(before.values.at("slow Git run logging") == "off");
    // Made last and so ended first: the process leaves the temporary directory before that is
    // removed.
    std::optional<ScopedCurrentDirectory> elsewhere(std::in_place, directory.path());

    const auto differences = process_state_differences(before, capture_process_state());
    for (const auto* what : {"environment QUORVANTA_PROCESS_STATE_PROBE", "current directory",
                             "tool configuration", "portable Git", "diagnostics",
                             "slow Git run logging"}) {
      EXPECT_TRUE(names(differences, what)) << what;
    }
  }
  // Comparing with an empty list, rather than asking whether it is empty, prints the leftover
  // lines on failure.
  EXPECT_EQ(process_state_differences(before, capture_process_state()), std::vector<std::string>{});
}

}  // namespace
}  // namespace quorvanta::testing
