/*
 * Checks which window events end the running sessions, and in what order. The fixtures put a
 * terminal, a Codex session and a Claude Code session into one application state, and the tests
 * pass events to handle_window_event. The two fakes write to a shared log, while the Claude Code
 * session is started through the application's own command and observed by counting active
 * sessions. The order is read from the log, because the Codex fake asks for that count at the
 * moment it is stopped.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/window_events.hpp"
#include "commands/app_state.hpp"
#include "process_environment/discovery_cache.hpp"
#include "support/scoped_environment.hpp"
#include "support/stand_in.hpp"
#include "support/temp_directory.hpp"
#include "support/test_app.hpp"

namespace quorvanta::app {
namespace {

using Log = std::vector<std::string>;

// What a fake terminal's kill does once it has logged itself: return success, return an error, or
// throw.
enum class Stopping { Succeeds, Fails, Throws };

class FakeTerminal final : public terminal::TerminalSession {
 public:
  FakeTerminal(Log& log, Stopping stopping) : log_(log), stopping_(stopping) {}
  std::expected<void, std::string> write(std::string) override { return {}; }
  std::expected<void, std::string> resize(std::uint16_t, std::uint16_t) override { return {}; }
  std::optional<std::uint32_t> process_id() const override { return std::nullopt; }
  std::expected<void, std::string> kill() override {
    // Logged before the outcome is chosen, so a kill that fails or throws leaves the same entry as
    // one that succeeds.
    log_.push_back("terminal");
    if (stopping_ == Stopping::Throws) throw std::runtime_error("terminal manager failed");
    if (stopping_ == Stopping::Fails) return std::unexpected(std::string("kill failed"));
    return {};
  }

 private:
  Log& log_;
  Stopping stopping_;
};

// Logs its stop and whether the Claude Code session was still running then.
class FakeCodex final : public codex::CodexSession {
 public:
  // The callback runs inside stop, not here, so it sees the sessions as they are when the stop
  // arrives.
  FakeCodex(Log& log, std::function<bool()> claude_running)
      : log_(log), claude_running_(std::move(claude_running)) {}
  std::expected<void, std::string> stop() override {
    log_.push_back(claude_running_() ? "codex before claude" : "codex after claude");
    return {};
  }

 private:
  Log& log_;
  std::function<bool()> claude_running_;
};

// The log outlives the application, whose state stops leftover sessions when it goes.
struct WindowEventsBase {
  testing::TempDirectory directory;
  testing::ScopedEnvironment environment;
  Log stopped;
  testing::TestApp app;

  // A terminal and a Codex session that log their stop, and a Claude Code
  // session whose agent reads its input until it is stopped.
  void start_sessions(Stopping terminal) {
    testing::write_script(directory / "login-shell", "exit 0\n");
    // cat reads until its input closes, which keeps the session active; a script that exited at
    // once could leave nothing to count.
    testing::write_script(directory / "claude", "cat >/dev/null\n");
    environment.set("SHELL", (directory / "login-shell").string())
        .set("TMPDIR", directory.path().string());
    discovery_cache::advance();
    auto& state = app.handle.register_state(
        std::make_unique<commands::AppState>(directory / "repositories.json", std::nullopt));
    // A failed ASSERT returns from this helper alone, so the calling test would still go on to its
    // own steps.
    ASSERT_TRUE(state.terminals().insert("t", std::make_unique<FakeTerminal>(stopped, terminal)));
    state.codex().insert(
        "c", std::make_unique<FakeCodex>(stopped, [this] { return claude_sessions() > 0; }));
    ASSERT_TRUE(app.call("start_claude_session", {{"sessionId", "a"},
                                                  {"cwd", directory.path().string()},
                                                  {"sessionRecap", false},
                                                  {"permissionMode", "plan"},
                                                  {"executablePath", (directory / "claude").string()}}));
    ASSERT_EQ(claude_sessions(), 1u);
  }

  // None once the state is being released.
  std::size_t claude_sessions() {
    commands::AppState* state = app.handle.state();
    return state != nullptr ? state->claude().active_sessions().size() : 0;
  }

  // The state goes while the log and the directory are still there.
  ~WindowEventsBase() { app.handle.release_state(); }
};

// The set-up lives in a plain base because the two fixtures need different GoogleTest parents.
struct WindowEvents : WindowEventsBase, ::testing::Test {};
struct WindowEventsWithFailingTerminals : WindowEventsBase, ::testing::TestWithParam<Stopping> {};

TEST_F(WindowEvents, DestroyingTheMainWindowStopsTerminalsThenCodexThenClaude) {
  start_sessions(Stopping::Succeeds);
  handle_window_event(app.handle, "main", WindowEvent::Destroyed);
  // The second entry means that the Claude Code session was still active when Codex was stopped;
  // the count of 0 below then shows that it was stopped afterwards.
  EXPECT_EQ(stopped, (Log{"terminal", "codex before claude"}));
  EXPECT_EQ(claude_sessions(), 0u);
}

// A terminal that cannot be stopped must not keep the later sessions alive, and its exception must
// not leave handle_window_event, or the test would fail.
TEST_P(WindowEventsWithFailingTerminals, StillStopCodexAndClaude) {
  start_sessions(GetParam());
  handle_window_event(app.handle, "main", WindowEvent::Destroyed);
  EXPECT_EQ(stopped, (Log{"terminal", "codex before claude"}));
  EXPECT_EQ(claude_sessions(), 0u);
}

INSTANTIATE_TEST_SUITE_P(FailedOrThrown, WindowEventsWithFailingTerminals,
                         ::testing::Values(Stopping::Fails, Stopping::Throws),
                         [](const auto& info) {
                           return info.param == Stopping::Fails ? "Fails" : "Throws";
                         });

TEST_F(WindowEvents, OnlyTheDestructionOfTheWindowLabelledMainStopsSessions) {
  start_sessions(Stopping::Succeeds);
  // The labels miss "main" by a capital or a trailing space, so the match has to be exact. The
  // sessions are started once for the whole list: one event that stopped something would leave a
  // log entry or lower the count.
  const std::vector<std::pair<std::string, WindowEvent>> ignored = {
      {"splashscreen", WindowEvent::Destroyed},
      {"Main", WindowEvent::Destroyed},
      {"main ", WindowEvent::Destroyed},
      {"main", WindowEvent::Resized},
      {"main", WindowEvent::Moved},
      {"main", WindowEvent::CloseRequested},
      {"main", WindowEvent::FocusChanged},
      {"main", WindowEvent::ThemeChanged},
  };
  for (const auto& [label, event] : ignored) handle_window_event(app.handle, label, event);
  EXPECT_TRUE(stopped.empty());
  EXPECT_EQ(claude_sessions(), 1u);
}

}  // namespace
}  // namespace quorvanta::app
