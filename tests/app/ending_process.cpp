/*
 * Plays one role of the test binary from start to finish: it checks the arguments, turns
 * diagnostics on, asks a TestApp for one history page, then returns with a detached thread still
 * looping.
 */
#include "app/ending_process.hpp"

#include <cstdio>
#include <thread>

#include "app_diagnostics/app_diagnostics.hpp"
#include "git_command/git_command.hpp"
#include "support/test_app.hpp"

namespace quorvanta::testing {

std::optional<int> run_ending_process(std::span<const std::string> arguments) {
  // The count includes the program name, and no value means that the arguments ask for something
  // else, so the caller can go on.
  if (arguments.size() != 4 || arguments[1] != kEndWhileBusyMarker) return std::nullopt;
  const std::string diagnostics_on[] = {"quorvanta", "-v"};
  // Diagnostics get a made-up command line because this process's own arguments hold no -v.
  app_diagnostics::initialize(arguments[2], diagnostics_on);

  TestApp app;
  const auto page = app.call("query_commit_history", {{"path", arguments[3]},
                                                      {"query", ""},
                                                      {"cursor", nullptr},
                                                      {"limit", 200},
                                                      {"generation", 1},
                                                      {"pinnedBranches", Json::array()}});
  if (!page) {
    std::fprintf(stderr, "%s\n", page.error().c_str());
    return 1;
  }
  // Work that cannot be joined (a blame may take minutes) still runs while
  // the process ends: what it uses must outlive it.
  std::thread([] {
    for (;;) {
      (void)git_command::command();
      app_diagnostics::log("ending_process", "still running");
    }
  }).detach();
  // The TestApp is destroyed on this return while the thread runs on; the thread captures nothing,
  // so it holds no reference to it.
  return 0;
}

}  // namespace quorvanta::testing
