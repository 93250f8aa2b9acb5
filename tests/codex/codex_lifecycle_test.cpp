#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codex/codex_session_fixture.hpp"

namespace quorvanta::codex::test {
namespace {

using CodexLifecycle = CodexSessionFixture;

// Bytewise, digits sort before capitals and capitals before small letters, and a prefix sorts
// before the longer id: codex-1, codex-10, codex-B, codex-a.
TEST_F(CodexLifecycle, RunningSessionsOfBothAgentsAreListedByProviderThenBytewiseId) {
  EXPECT_EQ(active_sessions(), Json::array());
  ASSERT_TRUE(start("claude-z", agent("claude", {"drain"})));
  for (const auto* id : {"codex-b", "codex-a", "codex-B", "codex-10", "codex-1"}) {
    auto lines = handshake(std::string("thread-") + id);
    lines.push_back("drain");
    ASSERT_EQ(start_codex(id, codex(id, lines)), Json(nullptr)) << id;
  }
  std::vector<std::string> order;
  for (const auto& row : active_sessions()) {
    order.push_back(row["runtimeSessionId"]);
    if (row["provider"] == "codex") {
      EXPECT_EQ(row["agentSessionId"], "thread-" + order.back());
      EXPECT_EQ(row["pid"], stand_in_pid(order.back()));
    }
  }
  EXPECT_EQ(order, (std::vector<std::string>{"claude-z", "codex-1", "codex-10", "codex-B",
                                             "codex-a", "codex-b"}));
}

TEST_F(CodexLifecycle, ARepeatedStartReplacesTheSessionAndStopEndsIt) {
  auto lines = handshake();
  lines.push_back("drain");
  ASSERT_EQ(start_codex("s", codex("first", lines)), Json(nullptr));
  const int first = stand_in_pid("first");
  ASSERT_EQ(start_codex("s", codex("second", lines)), Json(nullptr));
  EXPECT_FALSE(process_exists(first));  // killed and reaped before the second started
  const Json listed = active_sessions();
  ASSERT_EQ(listed.size(), 1u);
  const int second = stand_in_pid("second");
  EXPECT_EQ(listed[0]["pid"], second);

  EXPECT_EQ(app.call("stop_codex_session", {{"sessionId", "s"}}), Json(nullptr));
  EXPECT_FALSE(process_exists(second));
  EXPECT_EQ(active_sessions(), Json::array());
}

TEST_F(CodexLifecycle, ReleasingTheApplicationEndsEveryAppServer) {
  auto lines = handshake();
  lines.push_back("drain");
  ASSERT_EQ(start_codex("a", codex("a", lines)), Json(nullptr));
  ASSERT_EQ(start_codex("b", codex("b", lines)), Json(nullptr));
  const int a = stand_in_pid("a");
  const int b = stand_in_pid("b");
  // Called here and not left to the teardown, so that the test can still look for both processes
  // afterwards.
  app.handle.release_state();
  EXPECT_FALSE(process_exists(a));
  EXPECT_FALSE(process_exists(b));
}

}  // namespace
}  // namespace quorvanta::codex::test
