/*
 * Runs terminal commands in a private environment and collects what their sessions send back.
 * SetUp builds the directories, points HOME, SHELL and PATH at them and registers the application
 * state. A test then writes scripts, starts them as sessions through app.call and sends them
 * input. Output returns as recorded events, which the waiting helpers filter by session and poll
 * until a condition holds.
 */
#pragma once
// An application with terminal sessions, a private home and PATH, the
// diagnostics log on, and helpers that wait for a session's events.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app_diagnostics/app_diagnostics.hpp"
#include "commands/app_state.hpp"
#include "process_environment/discovery_cache.hpp"
#include "support/process_liveness.hpp"
#include "support/process_scopes.hpp"
#include "support/scoped_environment.hpp"
#include "support/stand_in.hpp"
#include "support/temp_directory.hpp"
#include "support/test_app.hpp"

namespace quorvanta::testing {

class TerminalFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(home());
    std::filesystem::create_directories(bin());
    // SHELL names a script that exits at once without output, so running it does not bring in the
    // user's own shell setup.
    write_script(dir / "login-shell", "exit 0\n");
    // The private bin comes first, so a script there hides a system program of the same name,
    // while the system directories still supply tools such as sleep and ps.
    environment.set("HOME", home().string())
        .set("SHELL", (dir / "login-shell").string())
        .set("PATH", bin().string() + ":/usr/bin:/bin");
    // Comes after the environment is set, so that discovery works from these values. A test that
    // changes PATH or SHELL later calls it again before it lists shells.
    discovery_cache::advance();
    const std::string arguments[] = {"quorvanta", "-v"};
    app_diagnostics::initialize(dir / "config", arguments);
    app.handle.register_state(
        std::make_unique<commands::AppState>(dir / "repositories.json", std::nullopt));
  }

  std::filesystem::path home() const { return dir / "home"; }
  std::filesystem::path bin() const { return dir / "bin"; }

  // A script to run as the shell (it ignores "-il").
  std::string script(const std::string& name, const std::string& body) {
    write_script(dir / name, body);
    return (dir / name).string();
  }

  commands::Answer start(const std::string& id, const std::string& shell_path) {
    return app.call("start_terminal_session",
                    {{"sessionId", id}, {"cwd", dir.path().string()}, {"shellPath", shell_path}});
  }

  commands::Answer write(const std::string& id, std::string input) {
    return app.call("write_terminal_input", {{"sessionId", id}, {"input", std::move(input)}});
  }

  // The payloads of the session's events so far.
  std::vector<Json> events(const std::string& id) const {
    std::vector<Json> payloads;
    for (const auto& [name, payload] : app.events.events()) {
      // The whole name is compared, so session "a" does not pick up the events of a session "ab".
      if (name == "quorvanta:terminal-output:" + id) payloads.push_back(payload);
    }
    return payloads;
  }

  // Output can be split between events at any point, so text has to be joined before it is
  // searched.
  static std::string joined(const std::vector<Json>& payloads) {
    std::string text;
    for (const auto& payload : payloads) text += payload["data"].get<std::string>();
    return text;
  }

  // Polls the events until `done` holds for them, for up to twenty seconds.
  template <typename Done>
  std::vector<Json> events_until(const std::string& id, Done done) const {
    // When time runs out the events seen so far are returned without an error, so the caller's
    // next check has to notice what is missing.
    auto payloads = events(id);
    for (int i = 0; i < 2000 && !done(payloads); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      payloads = events(id);
    }
    return payloads;
  }

  std::vector<Json> until_end(const std::string& id) const {
    // Only the last event is tested, since a session's final event is the one that reports the
    // exit.
    return events_until(id, [](const std::vector<Json>& payloads) {
      return !payloads.empty() && payloads.back()["exited"] == true;
    });
  }

  std::vector<Json> until_output(const std::string& id, const std::string& text) const {
    return events_until(id, [&](const std::vector<Json>& payloads) {
      return joined(payloads).find(text) != std::string::npos;
    });
  }

  std::string diagnostics() const {
    // Relies on SetUp having initialised the log, and reads the file anew on each call, so later
    // entries are seen.
    std::ifstream file(*app_diagnostics::log_file_path());
    return std::string(std::istreambuf_iterator<char>(file), {});
  }

  // Members are destroyed in reverse order: the application goes first, while its environment and
  // directory still exist, and the directory goes last.
  TempDirectory dir;
  ScopedEnvironment environment;
  quorvanta::testing::ScopedDiagnosticsSwitches diagnostics_switches;
  TestApp app;
};

}  // namespace quorvanta::testing
