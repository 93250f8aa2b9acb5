#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/window_events.hpp"
#include "commands/app_state.hpp"
#include "support/temp_directory.hpp"
#include "support/test_app.hpp"

namespace quorvanta::app {
namespace {

using Log = std::vector<std::string>;

enum class Stopping { Succeeds, Fails, Throws };

class FakeTerminal final : public terminal::TerminalSession {
 public:
  FakeTerminal(Log& log, Stopping stopping) : log_(log), stopping_(stopping) {}
  std::expected<void, std::string> write(std::string) override { return {}; }
  std::expected<void, std::string> resize(std::uint16_t, std::uint16_t) override { return {}; }
  std::optional<std::uint32_t> process_id() const override { return std::nullopt; }
  std::expected<void, std::string> kill() override {
    log_.push_back("terminal");
    if (stopping_ == Stopping::Throws) throw std::runtime_error("terminal manager failed");
    if (stopping_ == Stopping::Fails) return std::unexpected(std::string("kill failed"));
    return {};
  }

 private:
  Log& log_;
  Stopping stopping_;
};

template <typename Session>
class FakeAgent final : public Session {
 public:
  FakeAgent(Log& log, std::string name) : log_(log), name_(std::move(name)) {}
  std::expected<void, std::string> stop() override {
    log_.push_back(name_);
    return {};
  }

 private:
  Log& log_;
  std::string name_;
};

// The log outlives the application, whose state stops leftover sessions when it goes.
struct WindowEventsBase {
  testing::TempDirectory directory;
  Log stopped;
  testing::TestApp app;

  void start_sessions(Stopping terminal) {
    auto& state = app.handle.register_state(
        std::make_unique<commands::AppState>(directory / "repositories.json", std::nullopt));
    ASSERT_TRUE(state.terminals().insert("t", std::make_unique<FakeTerminal>(stopped, terminal)));
    state.codex().insert("c", std::make_unique<FakeAgent<codex::CodexSession>>(stopped, "codex"));
    state.claude().insert("a",
                          std::make_unique<FakeAgent<claude::ClaudeSession>>(stopped, "claude"));
  }
};

struct WindowEvents : WindowEventsBase, ::testing::Test {};
struct WindowEventsWithFailingTerminals : WindowEventsBase, ::testing::TestWithParam<Stopping> {};

TEST_F(WindowEvents, DestroyingTheMainWindowStopsTerminalsThenCodexThenClaude) {
  start_sessions(Stopping::Succeeds);
  handle_window_event(app.handle, "main", WindowEvent::Destroyed);
  EXPECT_EQ(stopped, (Log{"terminal", "codex", "claude"}));
}

TEST_P(WindowEventsWithFailingTerminals, StillStopCodexAndClaude) {
  start_sessions(GetParam());
  handle_window_event(app.handle, "main", WindowEvent::Destroyed);
  EXPECT_EQ(stopped, (Log{"terminal", "codex", "claude"}));
}

INSTANTIATE_TEST_SUITE_P(FailedOrThrown, WindowEventsWithFailingTerminals,
                         ::testing::Values(Stopping::Fails, Stopping::Throws),
                         [](const auto& info) {
                           return info.param == Stopping::Fails ? "Fails" : "Throws";
                         });

TEST_F(WindowEvents, OnlyTheDestructionOfTheWindowLabelledMainStopsSessions) {
  start_sessions(Stopping::Succeeds);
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
}

}  // namespace
}  // namespace quorvanta::app
