/*
 * Answers tag listings from one process-wide map and renews old entries on detached threads.
 * collect_remote_tags_with puts a fresh token in the entry and starts a thread, which runs the
 * query without holding the lock and passes the result to finish_remote_tag_refresh. That stores
 * it only if the entry still carries the same token, so clearing or replacing the token is enough
 * to drop a running refresh.
 */
#include <algorithm>
#include <exception>
#include <thread>

#include "references/app_handle_slot.hpp"
#include "references/remote_tags.hpp"
#include "support/utf8.hpp"

namespace quorvanta::references {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds kStalenessPeriod{600};
constexpr std::string_view kUpdatedEvent = "repository-remote-tags-updated";

std::string key_text(const std::filesystem::path& path) {
  return remote_tag_cache_key(path).native();
}

// A running refresh blocks another one, however old the entry is. The age is cut to whole seconds:
// 599.9 s counts as 599 and is not due, 600 s is.
bool is_due(const RemoteTagCacheEntry& entry) {
  return !entry.refreshing &&
         std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - entry.refreshed_at) >=
             kStalenessPeriod;
}

// The event's payload: the path as the listing gave it, with "/" for "\".
std::string event_path(const std::filesystem::path& path) {
  auto text = support::utf8::path_text(path);
  std::ranges::replace(text, '\\', '/');
  return text;
}

// The refresh thread's work. It holds the cache itself, so a refresh still
// running while the process ends never touches a destroyed cache.
void refresh(const std::shared_ptr<RemoteTagCache>& cache, const std::filesystem::path& path,
             const std::filesystem::path& key, const RefreshTokenPtr& token,
             const RemoteTagQuery& query) {
  std::optional<RemoteTagMap> result;
  try {
    // Listings keep getting the old tags while this runs. An exception that left the thread would
    // end the process, hence the catch-all.
    result = query(path);
  } catch (...) {
    result.reset();  // a failed query keeps the old tags
  }
  // A failed or dropped refresh changed no tags, so it sends no event.
  if (!finish_remote_tag_refresh(*cache, key, token, std::move(result))) return;
  try {
    emit_app_event(kUpdatedEvent, Json(event_path(path)));
  } catch (...) {
    // The interface may be gone; nothing depends on the event arriving.
  }
}

}  // namespace

std::shared_ptr<RemoteTagCache> remote_tag_cache() {
  static const auto cache = std::make_shared<RemoteTagCache>();
  return cache;
}

std::filesystem::path remote_tag_cache_key(const std::filesystem::path& path) {
  std::error_code error;
  auto canonical = std::filesystem::canonical(path, error);
  return error ? path : canonical;
}

RemoteTagMap collect_remote_tags_with(const std::filesystem::path& path, const RemoteTagQuery& query) {
  const auto key = remote_tag_cache_key(path);
  auto cache = remote_tag_cache();
  auto entries = cache->lock();
  if (entries.was_poisoned()) return {};

  const auto found = entries->find(key.native());
  if (found != entries->end() && !is_due(found->second)) return found->second.tags;

  RemoteTagMap tags = found != entries->end() ? found->second.tags : RemoteTagMap{};
  auto token = std::make_shared<const RefreshToken>();
  // The tags were copied first because this assignment overwrites the entry they came from. The
  // time counts from now, so a thread that cannot start is tried again only after the full period.
  auto& entry = (*entries)[key.native()] = RemoteTagCacheEntry{tags, token, Clock::now()};
  try {
    // Everything is captured by value, since the detached thread can outlive this call and its
    // arguments.
    std::thread([cache, path, key, token, query] { refresh(cache, path, key, token, query); }).detach();
  } catch (const std::exception&) {
    // Without a thread this counts as a failed refresh: the entry must not
    // stay marked as refreshing.
    entry.refreshing.reset();
  }
  return tags;
}

std::optional<RemoteTagMap> kept_remote_tags(const std::filesystem::path& path) {
  const auto key = key_text(path);
  auto cache = remote_tag_cache();
  auto entries = cache->lock();
  if (entries.was_poisoned()) return std::nullopt;
  const auto found = entries->find(key);
  if (found == entries->end()) return std::nullopt;
  // An entry whose first query has not succeeded yet gives an empty map, not nullopt.
  return found->second.tags;
}

bool finish_remote_tag_refresh(RemoteTagCache& cache, const std::filesystem::path& key,
                               const RefreshTokenPtr& token, std::optional<RemoteTagMap> result) {
  auto entries = cache.lock();
  if (entries.was_poisoned()) return false;
  const auto found = entries->find(key.native());
  // After an invalidation the entry has no token, and after a later start it has another one;
  // either way this result is out of date.
  if (found == entries->end() || !found->second.refreshing || found->second.refreshing != token) {
    return false;
  }
  auto& entry = found->second;
  if (result) entry.tags = std::move(*result);
  // Set after a failure too, so an unreachable remote is tried once per period and not on every
  // listing.
  entry.refreshed_at = Clock::now();
  entry.refreshing.reset();
  return result.has_value();
}


void invalidate_remote_tag_cache(const std::filesystem::path& path) {
  const auto key = key_text(path);
  auto cache = remote_tag_cache();
  auto entries = cache->lock();
  if (entries.was_poisoned()) return;
  const auto found = entries->find(key);
  if (found == entries->end()) return;
  // An age of exactly 600 s makes is_due true at once. Without a token the next listing can start
  // a new refresh even while the old thread still runs.
  found->second.refreshed_at = Clock::now() - kStalenessPeriod;
  found->second.refreshing.reset();
}

void age_remote_tag_entry_for_testing(const std::filesystem::path& path, std::chrono::seconds age) {
  const auto key = key_text(path);
  auto cache = remote_tag_cache();
  auto entries = cache->lock();
  if (const auto found = entries->find(key); found != entries->end()) {
    found->second.refreshed_at -= age;
  }
}

}  // namespace quorvanta::references
