/*
 * Runs work through `run_repository_store_operation` and `run_blocking` and checks both the answer
 * the caller gets and the phase lines written to the diagnostics log. A store operation logs
 * `started`, then `store_ready` once it holds the store, then `finished` with a duration and an
 * outcome. The tests cover a plain success, two operations competing for the store, and work that
 * throws. The fixture gives each test its own settings folder and application state, so a store
 * made unusable in one test does not reach the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <latch>
#include <optional>
#include <thread>

#include "app_diagnostics/app_diagnostics.hpp"
#include "commands/frame.hpp"
#include "support/diagnostics_capture.hpp"
#include "support/temp_directory.hpp"
#include "support/test_app.hpp"

namespace quorvanta::commands {
namespace {

using repository::RepositoryError;
using repository::RepositoryStore;
using namespace std::chrono_literals;

// Store operations run with diagnostics forced on, so their phase lines can be read back.
class StoreOperation : public ::testing::Test {
 protected:
  void SetUp() override {
    diagnostics.emplace(config.path());
    handle.register_state(std::make_unique<AppState>(config / "repositories.json", std::nullopt));
  }

  std::vector<std::string> lines() const {
    std::vector<std::string> result;
    // Drop the time stamp and the event key.
    for (const auto& line : diagnostics->lines("repository_operation")) {
      // 22 is the length of the searched text, both spaces included, so what remains starts at
      // `operation=`.
      result.push_back(line.substr(line.find(" repository_operation ") + 22));
    }
    return result;
  }

  // Reads the log afresh on each call, so a loop can poll it while another thread is still
  // writing. Matching a prefix leaves out the varying duration.
  bool logged(std::string_view prefix) const {
    for (const auto& line : lines()) {
      if (line.starts_with(prefix)) return true;
    }
    return false;
  }

  // Declaration order matters: members are destroyed in reverse, so the capture goes before its
  // folder and the application before the sink it was built with.
  testing::TempDirectory config;
  std::optional<testing::DiagnosticsCapture> diagnostics;
  testing::RecordingEventSink events;
  app::Application handle{events};
};

TEST_F(StoreOperation, WritesItsPhasesAroundTheWork) {
  const auto answer = run_repository_store_operation(
      handle, "bootstrap", [](RepositoryStore&) -> std::expected<int, RepositoryError> { return 4; });
  EXPECT_EQ(answer.value(), Json(4));
  const auto recorded = lines();
  ASSERT_EQ(recorded.size(), 3u);
  EXPECT_EQ(recorded[0], "operation=bootstrap phase=started");
  EXPECT_EQ(recorded[1], "operation=bootstrap phase=store_ready");
  // The duration differs from run to run, so only the text on either side of it is compared.
  EXPECT_TRUE(recorded[2].starts_with("operation=bootstrap phase=finished duration_ms="));
  EXPECT_TRUE(recorded[2].ends_with(" outcome=success"));
}

TEST_F(StoreOperation, ASecondOperationWaitsForTheLock) {
  std::latch entered(1);
  std::promise<void> release;
  auto first = std::async(std::launch::async, [&] {
    return run_repository_store_operation(handle, "open", [&](RepositoryStore&)
                                                              -> std::expected<void, RepositoryError> {
      entered.count_down();
      release.get_future().wait();
      return {};
    });
  });
  // Without this wait the second operation could take the store first, and the order checked below
  // would not hold.
  entered.wait();
  auto second = std::async(std::launch::async, [&] {
    return run_repository_store_operation(
        handle, "initialize",
        [](RepositoryStore&) -> std::expected<void, RepositoryError> {
          return std::unexpected(RepositoryError::git_failed("no"));
        });
  });
  // The second operation announces itself at once but cannot get the store.
  for (int attempt = 0; attempt < 500 && !logged("operation=initialize phase=started"); ++attempt) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(logged("operation=initialize phase=started"));
  EXPECT_FALSE(logged("operation=initialize phase=store_ready"));
  // Must come before either `get()`: the first operation holds the store until released, and the
  // second waits behind it.
  release.set_value();
  EXPECT_TRUE(first.get().has_value());
  EXPECT_EQ(second.get().error(), "Git failed: no");
  EXPECT_TRUE(logged("operation=initialize phase=store_ready"));
  // Read only after `second.get()` has returned, when its `finished` line has been written.
  const auto recorded = lines();
  const auto finished = std::ranges::find_if(recorded, [](const std::string& line) {
    return line.starts_with("operation=initialize phase=finished");
  });
  ASSERT_NE(finished, recorded.end());
  EXPECT_TRUE(finished->ends_with(" outcome=error"));
}

TEST_F(StoreOperation, AnAbnormalEndLeavesTheStoreUnavailableForGood) {
  const auto crashed = run_repository_store_operation(
      handle, "save_session", [](RepositoryStore&) -> std::expected<void, RepositoryError> {
        throw std::runtime_error("disk gone");
      });
  EXPECT_EQ(crashed.error(), "background repository task failed: disk gone");

  // The second round shows that a refused operation does not make the store usable again.
  for (int repeat = 0; repeat < 2; ++repeat) {
    const auto later = run_repository_store_operation(
        handle, "remove_recent", [](RepositoryStore&) -> std::expected<void, RepositoryError> {
          ADD_FAILURE() << "the work must not run";
          return {};
        });
    EXPECT_EQ(later.error(), "repository settings are unavailable");
  }
  EXPECT_TRUE(logged("operation=remove_recent phase=started"));
  EXPECT_FALSE(logged("operation=remove_recent phase=store_ready"));
  const auto recorded = lines();
  EXPECT_TRUE(recorded.back().starts_with("operation=remove_recent phase=finished"));
  EXPECT_TRUE(recorded.back().ends_with(" outcome=error"));
}

// Without a store, the same conversions apply: a value becomes JSON, a `RepositoryError` its
// message text, and an exception an error carrying its `what()`.
TEST(RunBlocking, ReportsFailuresAndAbnormalEnds) {
  EXPECT_EQ(run_blocking([] { return std::expected<std::string, std::string>("done"); }).value(),
            Json("done"));
  EXPECT_EQ(run_blocking([]() -> std::expected<void, RepositoryError> {
              return std::unexpected(RepositoryError::git_unavailable("gone"));
            }).error(),
            "Git is not installed or could not be started: gone");
  const auto ended = run_blocking([]() -> std::expected<void, std::string> {
    throw std::out_of_range("index 9");
  });
  EXPECT_EQ(ended.error(), "background repository task failed: index 9");
}

}  // namespace
}  // namespace quorvanta::commands
