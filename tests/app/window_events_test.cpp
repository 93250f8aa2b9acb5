#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/window_events.hpp"
#include "claude/claude_stand_in.hpp"
#include "commands/app_state.hpp"
#include "process_environment/discovery_cache.hpp"
#include "support/scoped_environment.hpp"
#include "support/stand_in.hpp"
#include "support/temp_directory.hpp"
#include "support/test_app.hpp"
#include "support/unique_fd.hpp"

namespace quorvanta::app {
namespace {

using Log = std::vector<std::string>;

enum class Stopping { Succeeds, Fails, Throws };

// The read end of a FIFO whose write end a stand-in holds while it runs: it
// reads as ended once every process holding the write end is gone.
class ExitWatch {
 public:
  explicit ExitWatch(std::filesystem::path fifo) : fifo_(std::move(fifo)) {
    ::mkfifo(fifo_.c_str(), 0600);
    fd_ = support::UniqueFd(::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  }
  // A shell line that holds the write end for the rest of the script.
  [[nodiscard]] std::string hold() const { return "exec 3>'" + fifo_.string() + "'\n"; }
  // Only once the holder opened it.
  [[nodiscard]] bool ended() const {
    char byte = 0;
    return ::read(fd_.get(), &byte, 1) == 0;
  }
  void wait() const {
    pollfd watched{fd_.get(), POLLIN, 0};
    ::poll(&watched, 1, 20000);
  }
  // Waits until the process holds the write end (the stand-ins hold it as
  // descriptor 3).
  [[nodiscard]] bool held_by(std::uint32_t pid) const {
    const auto descriptor = "/proc/" + std::to_string(pid) + "/fd/3";
    for (int i = 0; i < 2000; ++i) {
      std::error_code error;
      if (std::filesystem::read_symlink(descriptor, error) == fifo_) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 private:
  std::filesystem::path fifo_;
  support::UniqueFd fd_;
};

class FakeTerminal final : public terminal::TerminalSession {
 public:
  FakeTerminal(Log& log, Stopping stopping, const ExitWatch& codex)
      : log_(log), stopping_(stopping), codex_(codex) {}
  std::expected<void, std::string> write(std::string) override { return {}; }
  std::expected<void, std::string> resize(std::uint16_t, std::uint16_t) override { return {}; }
  std::optional<std::uint32_t> process_id() const override { return std::nullopt; }
  std::expected<void, std::string> kill() override {
    log_.push_back(codex_.ended() ? "terminal after codex" : "terminal before codex");
    if (stopping_ == Stopping::Throws) throw std::runtime_error("terminal manager failed");
    if (stopping_ == Stopping::Fails) return std::unexpected(std::string("kill failed"));
    return {};
  }

 private:
  Log& log_;
  Stopping stopping_;
  const ExitWatch& codex_;
};

// The log outlives the application, whose state stops leftover sessions when it goes.
struct WindowEventsBase {
  testing::TempDirectory directory;
  testing::ScopedEnvironment environment;
  ExitWatch codex_exit{directory / "codex.fifo"};
  ExitWatch claude_exit{directory / "claude.fifo"};
  Log stopped;
  testing::TestApp app;

  // A terminal that logs its stop, and a Codex app-server and a Claude Code
  // agent that read their input until they are stopped.
  void start_sessions(Stopping terminal) {
    testing::write_script(directory / "login-shell", "exit 0\n");
    testing::write_script(directory / "claude", claude_exit.hold() + "cat >/dev/null\n");
    // The app-server's answers to the handshake, each in turn.
    testing::write_file(directory / "codex.transcript",
                        "write {\"id\":1,\"result\":{}}\n"
                        "write {\"id\":2,\"result\":{\"data\":[]}}\n"
                        "write {\"id\":3,\"result\":{\"thread\":{\"id\":\"t\"}}}\n"
                        "write {\"id\":5,\"result\":{\"rateLimits\":null}}\n"
                        "write {\"id\":6,\"result\":{\"data\":[]}}\n"
                        "drain\n");
    testing::write_script(directory / "codex",
                          codex_exit.hold() + "exec '" +
                              std::filesystem::read_symlink("/proc/self/exe").string() + "' " +
                              std::string(claude::test::kCodexStandInMarker) + " '" +
                              (directory / "codex.transcript").string() + "' \"$@\"\n");
    environment.set("SHELL", (directory / "login-shell").string())
        .set("TMPDIR", directory.path().string());
    discovery_cache::advance();
    auto& state = app.handle.register_state(
        std::make_unique<commands::AppState>(directory / "repositories.json", std::nullopt));
    ASSERT_TRUE(state.terminals().insert(
        "t", std::make_unique<FakeTerminal>(stopped, terminal, codex_exit)));
    ASSERT_TRUE(app.call("start_codex_session", {{"sessionId", "c"},
                                                 {"cwd", directory.path().string()},
                                                 {"executablePath", (directory / "codex").string()}}));
    ASSERT_TRUE(app.call("start_claude_session", {{"sessionId", "a"},
                                                  {"cwd", directory.path().string()},
                                                  {"sessionRecap", false},
                                                  {"permissionMode", "plan"},
                                                  {"executablePath", (directory / "claude").string()}}));
    ASSERT_EQ(claude_sessions(), 1u);
    ASSERT_EQ(codex_sessions(), 1u);
    ASSERT_TRUE(claude_exit.held_by(state.claude().active_sessions().at(0).pid));
    ASSERT_TRUE(codex_exit.held_by(state.codex().active_sessions().at(0).pid));
  }

  // Destroys the window, and logs whether the app-server was gone by the
  // time Claude Code ended.
  void destroy() {
    auto codex_then_claude = std::async(std::launch::async, [this] {
      claude_exit.wait();
      return codex_exit.ended() ? "codex before claude" : "codex after claude";
    });
    handle_window_event(app.handle, "main", WindowEvent::Destroyed);
    stopped.push_back(codex_then_claude.get());
  }

  // None once the state is being released.
  std::size_t claude_sessions() {
    commands::AppState* state = app.handle.state();
    return state != nullptr ? state->claude().active_sessions().size() : 0;
  }
  std::size_t codex_sessions() {
    commands::AppState* state = app.handle.state();
    return state != nullptr ? state->codex().active_sessions().size() : 0;
  }

  // The state goes while the log and the directory are still there.
  ~WindowEventsBase() { app.handle.release_state(); }
};

struct WindowEvents : WindowEventsBase, ::testing::Test {};
struct WindowEventsWithFailingTerminals : WindowEventsBase, ::testing::TestWithParam<Stopping> {};

TEST_F(WindowEvents, DestroyingTheMainWindowStopsTerminalsThenCodexThenClaude) {
  start_sessions(Stopping::Succeeds);
  destroy();
  EXPECT_EQ(stopped, (Log{"terminal before codex", "codex before claude"}));
  EXPECT_EQ(claude_sessions(), 0u);
  EXPECT_EQ(codex_sessions(), 0u);
}

TEST_P(WindowEventsWithFailingTerminals, StillStopCodexAndClaude) {
  start_sessions(GetParam());
  destroy();
  EXPECT_EQ(stopped, (Log{"terminal before codex", "codex before claude"}));
  EXPECT_EQ(claude_sessions(), 0u);
  EXPECT_EQ(codex_sessions(), 0u);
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
  EXPECT_EQ(claude_sessions(), 1u);
  EXPECT_EQ(codex_sessions(), 1u);
}

}  // namespace
}  // namespace quorvanta::app
