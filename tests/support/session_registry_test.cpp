/*
 * Checks how the two session owners, SessionRegistry and TerminalManager, end what they hold. Fake
 * sessions append their names to a list owned by the test, so the list shows which were ended, how
 * often and in what order.
 */
#include "support/session_registry.hpp"

#include <gtest/gtest.h>

#include "terminal/terminal_manager.hpp"

namespace quorvanta::support {
namespace {

// The name is noted before the failure is returned, so failed attempts count too.
struct Stoppable {
  std::vector<std::string>* stopped;
  std::string name;
  bool fails = false;
  std::expected<void, std::string> stop() {
    stopped->push_back(name);
    if (fails) return std::unexpected(name + " would not stop");
    return {};
  }
};

TEST(SessionRegistry, StopsEverySessionOnceWhenReleased) {
  std::vector<std::string> stopped;
  {
    SessionRegistry<Stoppable> registry;
    EXPECT_TRUE(registry.insert("a", std::make_unique<Stoppable>(&stopped, "a", true)));
    EXPECT_TRUE(registry.insert("b", std::make_unique<Stoppable>(&stopped, "b")));
    // A taken name is refused and the first session stays: "b2" never appears in the list.
    EXPECT_FALSE(registry.insert("b", std::make_unique<Stoppable>(&stopped, "b2")));
    EXPECT_TRUE(registry.stop("b"));
    EXPECT_TRUE(registry.stop("b"));  // already gone
  }
  // "b" was stopped by hand and is not stopped again; "a" is stopped on release although its stop
  // fails.
  EXPECT_EQ(stopped, (std::vector<std::string>{"b", "a"}));
}

struct Killable final : terminal::TerminalSession {
  std::vector<std::string>* killed;
  std::string name;
  bool fails;
  Killable(std::vector<std::string>* k, std::string n, bool f) : killed(k), name(std::move(n)), fails(f) {}
  std::expected<void, std::string> write(std::string) override { return {}; }
  std::expected<void, std::string> resize(std::uint16_t, std::uint16_t) override { return {}; }
  std::optional<std::uint32_t> process_id() const override { return std::nullopt; }
  std::expected<void, std::string> kill() override {
    killed->push_back(name);
    if (fails) return std::unexpected(name + " survived");
    return {};
  }
};

TEST(TerminalManager, StopAllEndsEverySessionAndAnswersTheFirstFailure) {
  std::vector<std::string> killed;
  terminal::TerminalManager manager;
  ASSERT_TRUE(manager.insert("1", std::make_unique<Killable>(&killed, "1", false)));
  ASSERT_TRUE(manager.insert("2", std::make_unique<Killable>(&killed, "2", true)));
  ASSERT_TRUE(manager.insert("3", std::make_unique<Killable>(&killed, "3", true)));
  // Session 2 fails first and its error is the answer, yet 3 is still killed.
  EXPECT_EQ(manager.stop_all().error(), "2 survived");
  EXPECT_EQ(killed, (std::vector<std::string>{"1", "2", "3"}));
  // Sessions whose kill failed are dropped too, or this call would report 2 again.
  EXPECT_TRUE(manager.stop_all().has_value());  // nothing left
}

}  // namespace
}  // namespace quorvanta::support
