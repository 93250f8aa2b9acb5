/*
 * Exercises the cache of remote tags, which answers a listing at once from what it holds and
 * refreshes in the background. A gated query stands in for Git, so a test can stop a refresh
 * midway, list or invalidate meanwhile, and then choose the answer. The usual order is to list,
 * wait until the query has been called, release an answer, and wait for the refresh to end. Events
 * are checked separately because they arrive after that end.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "references/app_handle_slot.hpp"
#include "references/remote_tag_waiting.hpp"
#include "references/remote_tags.hpp"
#include "support/temp_directory.hpp"
#include "support/test_app.hpp"

namespace quorvanta::references {
namespace {

using namespace std::chrono_literals;
using quorvanta::testing::TempDirectory;
using quorvanta::testing::TestApp;
using quorvanta::testing::wait_for_remote_tag_refresh;

constexpr std::string_view kEvent = "repository-remote-tags-updated";

// A query that blocks until the test lets it answer, counting its calls.
class GatedQuery {
 public:
  RemoteTagQuery function() {
    // The lambda shares ownership of the state instead of pointing at this object, so a background
    // call still has a valid mutex if it outlives the GatedQuery.
    return [state = state_](const std::filesystem::path&) -> std::optional<RemoteTagMap> {
      std::unique_lock lock(state->mutex);
      ++state->calls;
      state->changed.notify_all();
      // released is a count, not a flag: a release made before the call starts is not lost, and
      // each one lets exactly one call through.
      state->changed.wait(lock, [&] { return state->released > 0; });
      --state->released;
      ++state->answered;
      state->changed.notify_all();
      return state->answer;
    };
  }
  // Lets one waiting (or the next) call answer `answer`.
  void release(std::optional<RemoteTagMap> answer) {
    std::lock_guard lock(state_->mutex);
    // There is a single slot for the answer, so a second release before the first is consumed
    // would replace its answer.
    state_->answer = std::move(answer);
    ++state_->released;
    state_->changed.notify_all();
  }
  bool wait_for_calls(int count) {
    std::unique_lock lock(state_->mutex);
    // The time limit makes a missing refresh show up as false instead of blocking the test for
    // good.
    return state_->changed.wait_for(lock, 10s, [&] { return state_->calls >= count; });
  }
  bool wait_for_answers(int count) {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, 10s, [&] { return state_->answered >= count; });
  }
  int calls() {
    std::lock_guard lock(state_->mutex);
    return state_->calls;
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    int calls = 0;
    int released = 0;
    int answered = 0;
    std::optional<RemoteTagMap> answer;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

RemoteTagMap tags_named(std::string name) {
  RemoteTagMap map;
  map[name].push_back({.remote = "origin", .target = "c1"});
  return map;
}

// Gives each test its own directory, and so its own cache entry, in a cache that is reached
// through a global function. The directory is declared before repository, which is initialized
// from it.
struct CacheTest : ::testing::Test {
  TestApp app;
  TempDirectory directory;
  std::filesystem::path repository = directory.path();
  GatedQuery query;

  CacheTest() { set_app_handle(app.handle); }

  RemoteTagMap list() { return collect_remote_tags_with(repository, query.function()); }

  // One complete refresh answering `answer`.
  void refresh_with(std::optional<RemoteTagMap> answer) {
    // Requires that the listing really starts a refresh, so the entry must be new, aged or
    // invalidated; otherwise the wait for one more call runs out and the assertion fails.
    const int before = query.calls();
    list();
    ASSERT_TRUE(query.wait_for_calls(before + 1));
    query.release(std::move(answer));
    ASSERT_TRUE(wait_for_remote_tag_refresh(repository));
  }

  std::size_t event_count() {
    std::size_t count = 0;
    for (const auto& [name, payload] : app.events.events()) count += name == kEvent ? 1 : 0;
    return count;
  }

  // A refresh's event follows its end: the cache is updated first, so that
  // a listing the event starts sees the new tags.
  bool events_arrived(std::size_t count) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (event_count() < count) {
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
};

TEST_F(CacheTest, FirstListingStartsOneRefreshAndTheNextListingSeesItsTags) {
  EXPECT_TRUE(list().empty());
  ASSERT_TRUE(query.wait_for_calls(1));
  // The entry is already marked as refreshing, so this listing adds no second call; the count of 1
  // below confirms it.
  EXPECT_TRUE(list().empty());  // still refreshing: nothing new starts
  query.release(tags_named("v1"));
  ASSERT_TRUE(wait_for_remote_tag_refresh(repository));

  EXPECT_EQ(list(), tags_named("v1"));
  EXPECT_EQ(query.calls(), 1);
  ASSERT_TRUE(events_arrived(1));
  const auto events = app.events.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, kEvent);
  EXPECT_EQ(events[0].second, Json(repository.string()));
}

TEST_F(CacheTest, RefreshesAfterSixHundredSecondsAndReportsUnchangedTags) {
  refresh_with(tags_named("v1"));
  // At 599 seconds the entry is still fresh and the call count stays at 1. One more second brings
  // it to 600, and the next listing starts a refresh.
  age_remote_tag_entry_for_testing(repository, 599s);
  EXPECT_EQ(list(), tags_named("v1"));
  EXPECT_EQ(query.calls(), 1);

  age_remote_tag_entry_for_testing(repository, 1s);
  EXPECT_EQ(list(), tags_named("v1"));  // the stale tags, while the refresh runs
  ASSERT_TRUE(query.wait_for_calls(2));
  query.release(tags_named("v1"));
  ASSERT_TRUE(wait_for_remote_tag_refresh(repository));
  // The second refresh found the same tags and still sends an event, so listeners learn of every
  // successful refresh, not only of changes.
  ASSERT_TRUE(events_arrived(2));
  EXPECT_EQ(event_count(), 2u);
}

TEST_F(CacheTest, FailedRefreshKeepsTheOldTagsUntilTheNextPeriod) {
  refresh_with(tags_named("v1"));
  ASSERT_TRUE(events_arrived(1));
  // Makes the entry due for a refresh while keeping its tags, which is why the old ones can still
  // be listed after the failure.
  invalidate_remote_tag_cache(repository);
  refresh_with(std::nullopt);
  EXPECT_EQ(event_count(), 1u);
  EXPECT_EQ(list(), tags_named("v1"));
  EXPECT_EQ(query.calls(), 2);  // fresh again: no new refresh
}

TEST_F(CacheTest, InvalidationDiscardsARunningRefresh) {
  refresh_with(tags_named("old"));
  invalidate_remote_tag_cache(repository);
  EXPECT_EQ(list(), tags_named("old"));
  ASSERT_TRUE(query.wait_for_calls(2));
  // Invalidates while the second query is still blocked, so its later answer belongs to an
  // outdated refresh and must not be stored.
  invalidate_remote_tag_cache(repository);
  query.release(tags_named("late"));
  // Waits for the query itself, not for the cache entry. It also makes sure that late has been
  // handed out before new takes over the shared answer slot.
  ASSERT_TRUE(query.wait_for_answers(2));

  // The next listing still answers the old tags and starts a new refresh.
  EXPECT_EQ(list(), tags_named("old"));
  ASSERT_TRUE(query.wait_for_calls(3));
  query.release(tags_named("new"));
  ASSERT_TRUE(wait_for_remote_tag_refresh(repository));
  EXPECT_EQ(list(), tags_named("new"));
  ASSERT_TRUE(events_arrived(2));
  EXPECT_EQ(event_count(), 2u);  // none for the discarded refresh
}

TEST_F(CacheTest, InvalidatingAnUnlistedRepositoryCreatesNothing) {
  invalidate_remote_tag_cache(repository);
  // Reads the map under its lock to show that no empty entry was left behind.
  EXPECT_FALSE(remote_tag_cache()->lock()->contains(remote_tag_cache_key(repository).native()));
}

TEST_F(CacheTest, PathsToOneDirectoryShareAnEntryAndTheEventNamesTheFirst) {
  // On POSIX a backslash is an ordinary character in a name, so this is a single directory.
  const auto real = directory / "repo\\with backslash";
  std::filesystem::create_directories(real);
  const auto link = directory / "link";
  std::filesystem::create_directory_symlink(real, link);

  EXPECT_TRUE(collect_remote_tags_with(real, query.function()).empty());
  ASSERT_TRUE(query.wait_for_calls(1));
  // The link resolves to the same cache key, finds the refresh already running, and starts none of
  // its own.
  EXPECT_TRUE(collect_remote_tags_with(link, query.function()).empty());
  query.release(tags_named("v1"));
  ASSERT_TRUE(wait_for_remote_tag_refresh(real));
  EXPECT_EQ(collect_remote_tags_with(link / ".", query.function()), tags_named("v1"));
  EXPECT_EQ(query.calls(), 1);

  ASSERT_TRUE(events_arrived(1));
  const auto events = app.events.events();
  ASSERT_EQ(events.size(), 1u);
  // The event carries the path of the listing that started the refresh, not that of the link, and
  // with the backslash turned into a forward slash.
  EXPECT_EQ(events[0].second, Json((directory / "repo/with backslash").string()));
}

}  // namespace
}  // namespace quorvanta::references
