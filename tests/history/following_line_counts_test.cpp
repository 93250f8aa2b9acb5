// A history page whose line counts are slow answers without them when its
// reader can take them later, and the counts follow as an event: the very
// numbers Git gives, never a partial count shown as a total. A reader that
// cannot take them later gets the page with its counts, however long they take.

#include "history/following_line_counts.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <fstream>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/git_fixture.hpp"
#include "support/git_script.hpp"
#include "support/scoped_environment.hpp"
#include "support/temp_directory.hpp"
#include "support/test_app.hpp"

namespace quorvanta::history {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::GitFixture;

TEST(CountsWait, IsThePagesOwnTimeWithinItsBounds) {
  for (const auto& [records, wait] : {std::pair{0ms, kMinCountsWait},
                                      std::pair{600ms, 600ms},
                                      std::pair{30'000ms, kMaxCountsWait}}) {
    EXPECT_EQ(counts_wait(records), wait) << records.count();
  }
}

// A Git whose line counts wait, busy, until the test lets them go: the run
// makes progress all along and is never stopped for making none. It says
// when a count has started and how many counts were held at once at most,
// and gives up once the test's folder is gone.
class SlowCounts {
 public:
  SlowCounts()
      : git_(scripts_.path() / "bin",
             "tally() { ( flock 9; n=$(( $(cat '" + held().string() + "') $1 )); echo $n > '" +
                 held().string() + "'; [ $n -le $(cat '" + most().string() + "') ] || echo $n > '" +
                 most().string() + "' ) 9> '" + (scripts_.path() / "tally.lock").string() + "'; }\n"
             "case \" $* \" in *' --numstat '*)\n"
             "  tally +1\n"
             "  : > '" + started().string() + "'\n"
             "  while [ ! -e '" + gate().string() + "' ] && [ -d '" + scripts_.path().string() +
                 "' ]; do :; done\n"
             "  tally -1;;\n"
             "esac\n"
             "exec git \"$@\"\n") {
    std::ofstream(held()) << "0\n";
    std::ofstream(most()) << "0\n";
  }
  ~SlowCounts() { let_go(); }

  void let_go() const { std::ofstream(gate()) << ""; }
  [[nodiscard]] bool counting_started() const {
    for (int attempt = 0; attempt < 600 && !fs::exists(started()); ++attempt) std::this_thread::sleep_for(50ms);
    return fs::exists(started());
  }
  // The most counts held at once so far (a count being written reads as none).
  [[nodiscard]] int most_at_once() const {
    int most = 0;
    std::ifstream(this->most()) >> most;
    return most;
  }
  [[nodiscard]] bool held_at_once(int counts) const {
    for (int attempt = 0; attempt < 600 && most_at_once() < counts; ++attempt) std::this_thread::sleep_for(50ms);
    return most_at_once() >= counts;
  }

 private:
  [[nodiscard]] fs::path gate() const { return scripts_.path() / "gate"; }
  [[nodiscard]] fs::path started() const { return scripts_.path() / "started"; }
  [[nodiscard]] fs::path held() const { return scripts_.path() / "held"; }
  [[nodiscard]] fs::path most() const { return scripts_.path() / "most"; }

  testing::TempDirectory scripts_;
  testing::GitScript git_;
};

// Two commits: +3 −0, then +2 −1.
struct CountedHistory {
  GitFixture repo;
  std::string first = repo.commit("first", {{"a.txt", "1\n2\n3\n"}});
  std::string second = repo.commit("second", {{"a.txt", "1\nX\n3\n4\n"}});

  [[nodiscard]] Json page_arguments() const {
    return {{"path", repo.path().string()}, {"query", ""},      {"cursor", nullptr},
            {"limit", 50},                  {"generation", 1}, {"pinnedBranches", Json::array()}};
  }
};

// The counts the event of CountedHistory's page carries.
Json followed_counts(const CountedHistory& history) {
  return {{"path", history.repo.path().string()},
          {"counts", Json::array({Json{{"id", history.second}, {"additions", 2}, {"deletions", 1}},
                                  Json{{"id", history.first}, {"additions", 3}, {"deletions", 0}}})}};
}

std::vector<std::pair<std::string, Json>> events_named(const testing::TestApp& app, std::string_view name) {
  auto events = app.events.events();
  std::erase_if(events, [&](const auto& event) { return event.first != name; });
  return events;
}

TEST(FollowingLineCounts, APageWhoseReaderTakesThemLaterAnswersWithoutThemAndTheyFollow) {
  for (const std::string command : {"query_commit_history", "query_anchored_commit_history"}) {
    SCOPED_TRACE(command);
    CountedHistory history;
    testing::TestApp app;
    const SlowCounts slow;
    auto arguments = history.page_arguments();
    arguments["countsFollow"] = true;
    if (command == "query_anchored_commit_history") {
      arguments.erase("cursor");
      arguments["target"] = history.first;
    }
    auto answering = std::async(std::launch::async, [&] { return app.call(command, arguments); });
    const bool answered_before_counts = answering.wait_for(30s) == std::future_status::ready;
    ASSERT_TRUE(slow.counting_started());
    slow.let_go();
    const auto page = answering.get();
    EXPECT_TRUE(answered_before_counts) << "the page waited for its counts";
    ASSERT_TRUE(page) << page.error();
    ASSERT_EQ((*page)["commits"].size(), 2u);
    for (const auto& commit : (*page)["commits"]) {
      EXPECT_TRUE(commit["additions"].is_null()) << commit.dump();
      EXPECT_TRUE(commit["deletions"].is_null()) << commit.dump();
    }

    finish_following_counts();
    const auto followed = events_named(app, kLineCountsReadyEvent);
    ASSERT_EQ(followed.size(), 1u);
    EXPECT_EQ(followed[0].second, followed_counts(history));
  }
}

TEST(FollowingLineCounts, APageWhoseReaderCannotTakeThemLaterWaitsForThem) {
  CountedHistory history;
  testing::TestApp app;
  const SlowCounts slow;
  auto answering =
      std::async(std::launch::async, [&] { return app.call("query_commit_history", history.page_arguments()); });
  ASSERT_TRUE(slow.counting_started());
  // Well past the longest wait of a page whose counts follow.
  const bool answered_before_counts = answering.wait_for(2 * kMaxCountsWait) == std::future_status::ready;
  slow.let_go();
  const auto page = answering.get();
  EXPECT_FALSE(answered_before_counts) << "the page answered without its counts";
  ASSERT_TRUE(page) << page.error();
  ASSERT_EQ((*page)["commits"].size(), 2u);
  EXPECT_EQ((*page)["commits"][0]["additions"], 2);
  EXPECT_EQ((*page)["commits"][0]["deletions"], 1);
  EXPECT_EQ((*page)["commits"][1]["additions"], 3);
  EXPECT_EQ((*page)["commits"][1]["deletions"], 0);
  finish_following_counts();
  EXPECT_TRUE(events_named(app, kLineCountsReadyEvent).empty());
}

// Pages asked all at once, each of its own repository, while Git holds every
// count: no more countings run at once than the bound, the others wait their
// turn, and once Git lets go every page's counts follow it, none lost.
TEST(FollowingLineCounts, PagesAskedAtOnceCountAFewAtATimeAndEveryPagesCountsFollow) {
  constexpr std::size_t kPages = 3 * kCountingsAtOnce;
  // An array: its fixtures go in the reverse order they came, each putting
  // back the environment the one before it found.
  const std::array<CountedHistory, kPages> histories;
  testing::TestApp app;
  const SlowCounts slow;
  std::vector<std::future<commands::Answer>> answering;
  for (const auto& history : histories) {
    auto arguments = history.page_arguments();
    arguments["countsFollow"] = true;
    answering.push_back(
        std::async(std::launch::async, [&app, arguments] { return app.call("query_commit_history", arguments); }));
  }
  // No count can end while Git holds them: every page answers without its own.
  for (std::size_t page = 0; page < kPages; ++page) {
    ASSERT_EQ(answering[page].wait_for(60s), std::future_status::ready) << "page " << page << " never answered";
    const auto answer = answering[page].get();
    ASSERT_TRUE(answer) << answer.error();
    ASSERT_EQ((*answer)["commits"].size(), 2u);
    for (const auto& commit : (*answer)["commits"]) EXPECT_TRUE(commit["additions"].is_null()) << commit.dump();
  }
  EXPECT_TRUE(slow.held_at_once(static_cast<int>(kCountingsAtOnce)));
  slow.let_go();
  finish_following_counts();

  EXPECT_EQ(slow.most_at_once(), static_cast<int>(kCountingsAtOnce));
  std::map<std::string, Json> followed;
  for (const auto& [name, payload] : events_named(app, kLineCountsReadyEvent)) {
    EXPECT_TRUE(followed.emplace(payload["path"].get<std::string>(), payload).second) << payload.dump();
  }
  ASSERT_EQ(followed.size(), kPages);
  for (const auto& history : histories) {
    EXPECT_EQ(followed[history.repo.path().string()], followed_counts(history));
  }
}

}  // namespace
}  // namespace quorvanta::history
