/*
 * Lends running walks to requests and takes them back. take moves a matching walk out of the list
 * and keep puts one in at the front, so list order is order of last use. Both first clear out
 * expired walks; nothing else does, so an idle walk stays until the next call of either.
 */
#include "history/walk_cache.hpp"

namespace quorvanta::history {
namespace {

// Roots are left out on purpose: a walk of the same listing with other roots must be found in
// order to be dropped.
bool same_listing(const WalkKey& left, const WalkKey& right) {
  return left.repository == right.repository && left.query == right.query;
}

}  // namespace

void WalkCache::drop_expired(Clock::time_point now,
                             std::vector<std::unique_ptr<CommitStream>>& dropped) {
  for (auto entry = entries_.begin(); entry != entries_.end();) {
    if (now - entry->used > idle_limit_) {
      dropped.push_back(std::move(entry->stream));
      entry = entries_.erase(entry);
    } else {
      ++entry;
    }
  }
}

std::unique_ptr<CommitStream> WalkCache::take(const WalkKey& key, std::uint64_t offset) {
  // Dropped walks end their Git process after the lock is released.
  std::vector<std::unique_ptr<CommitStream>> dropped;
  std::unique_ptr<CommitStream> taken;
  {
    std::lock_guard lock(mutex_);
    drop_expired(Clock::now(), dropped);
    for (auto entry = entries_.begin(); entry != entries_.end();) {
      if (!same_listing(entry->key, key)) {
        ++entry;
        continue;
      }
      if (entry->key.roots == key.roots && !taken && entry->stream->serves(offset)) {
        // From here `taken` is set, so a further entry with the same roots stays in the list.
        taken = std::move(entry->stream);
      } else if (entry->key.roots == key.roots) {
        ++entry;
        continue;
      } else {
        dropped.push_back(std::move(entry->stream));
      }
      entry = entries_.erase(entry);
    }
  }
  return taken;
}

void WalkCache::keep(WalkKey key, std::unique_ptr<CommitStream> stream) {
  // Declared before the lock, so destroyed after it: the dropped walks end without holding up
  // other threads.
  std::vector<std::unique_ptr<CommitStream>> dropped;
  std::lock_guard lock(mutex_);
  const auto now = Clock::now();
  drop_expired(now, dropped);
  for (auto entry = entries_.begin(); entry != entries_.end();) {
    if (same_listing(entry->key, key)) {
      dropped.push_back(std::move(entry->stream));
      entry = entries_.erase(entry);
    } else {
      ++entry;
    }
  }
  entries_.push_front({std::move(key), std::move(stream), now});
  while (entries_.size() > capacity_) {
    dropped.push_back(std::move(entries_.back().stream));
    entries_.pop_back();
  }
}

std::size_t WalkCache::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

WalkCache& shared_walk_cache() {
  static WalkCache cache;
  return cache;
}

}  // namespace quorvanta::history
