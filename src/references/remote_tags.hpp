#pragma once
// The remote-tag cache: which remotes advertise each tag, without making the
// reference listing wait for the network.
//
// A listing asks the cache, which answers at once from memory. When the
// repository's entry is missing or 600 seconds old, it also starts one
// refresh on a background thread: `git ls-remote --tags` against each remote
// with a 2-second deadline (the whole process group is killed at it), tag
// metadata from the local object database, then the event
// "repository-remote-tags-updated" with the repository path. Commands that
// change or fetch from a remote invalidate the entry, so the next listing
// refreshes it. A refresh that was invalidated or superseded while it ran is
// dropped.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "references/remote_tag.hpp"
#include "support/poisonable_mutex.hpp"

namespace quorvanta::references {

// Identifies one refresh start; compared by identity.
struct RefreshToken {};
using RefreshTokenPtr = std::shared_ptr<const RefreshToken>;

struct RemoteTagCacheEntry {
  RemoteTagMap tags;           // the last successful query; empty before one
  RefreshTokenPtr refreshing;  // set while the refresh started for this entry is current
  std::chrono::steady_clock::time_point refreshed_at;
};

// Cache key (canonical path text) to entry, behind one mutex. Refresh threads
// hold the cache alive for as long as they run.
using RemoteTagCache = support::PoisonableMutex<std::unordered_map<std::string, RemoteTagCacheEntry>>;
std::shared_ptr<RemoteTagCache> remote_tag_cache();

// The canonical absolute form of the path, or the path unchanged when that fails.
std::filesystem::path remote_tag_cache_key(const std::filesystem::path& path);

using RemoteTagQuery = std::function<std::optional<RemoteTagMap>(const std::filesystem::path&)>;

// The cached tags (possibly stale; empty for a repository not seen yet);
// starts a background refresh with `query` when the entry is missing or due
// and none is running. Never waits for Git.
RemoteTagMap collect_remote_tags_with(const std::filesystem::path& path, const RemoteTagQuery& query);

// The cached tags as they are now, none for a repository not seen yet; starts nothing.
std::optional<RemoteTagMap> kept_remote_tags(const std::filesystem::path& path);

// Stores a refresh's result in `cache` if it is still the current one; true
// exactly when a map was stored. The refresh thread's last step.
bool finish_remote_tag_refresh(RemoteTagCache& cache, const std::filesystem::path& key,
                               const RefreshTokenPtr& token, std::optional<RemoteTagMap> result);

// Marks the entry as due and discards a running refresh; keeps the tags.
void invalidate_remote_tag_cache(const std::filesystem::path& path);

// The tags of every remote; none when `git remote` or any remote's
// `ls-remote` fails. Runs on the refresh thread.
std::optional<RemoteTagMap> query_remote_tags(const std::filesystem::path& path);

// One `git ls-remote --tags -- <remote>` within the deadline; none on any
// failure (start, deadline, exit status, output that is not UTF-8).
std::optional<std::string> read_remote_tag_command(const std::filesystem::path& path,
                                                   std::string_view remote);

// Moves the entry's refresh time back, as if that much more time had passed.
// For tests of the 600-second period.
void age_remote_tag_entry_for_testing(const std::filesystem::path& path,
                                      std::chrono::seconds age);

}  // namespace quorvanta::references
