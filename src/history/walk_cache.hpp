#pragma once
// Walks kept between history pages, so that the next page continues the
// running walk instead of walking past every earlier commit again.
//
// A walk is kept under its repository, query and roots. Taking it hands it to
// one request (nothing else uses it meanwhile); the request puts it back when
// its page is done. A walk whose roots no longer match the listing's is
// dropped, as are walks left unused for a while; only a few are kept at once,
// the least recently used going first. Dropping a walk ends its Git process.

#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "history/commit_stream.hpp"
#include "history/commit_summary.hpp"

namespace quorvanta::history {

struct WalkKey {
  std::string repository;
  std::string query;
  std::vector<HistoryRoot> roots;

  friend bool operator==(const WalkKey&, const WalkKey&) = default;
};

class WalkCache {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kDefaultCapacity = 4;
  static constexpr Clock::duration kDefaultIdleLimit = std::chrono::minutes(10);

  explicit WalkCache(std::size_t capacity = kDefaultCapacity,
                     Clock::duration idle_limit = kDefaultIdleLimit)
      : capacity_(capacity), idle_limit_(idle_limit) {}

  // The kept walk of this key that can continue at `offset`, now owned by the
  // caller; null when there is none. Walks of the same repository and query
  // whose roots differ are dropped.
  std::unique_ptr<CommitStream> take(const WalkKey& key, std::uint64_t offset);

  // Keeps the walk under its key, replacing the walk of the same repository
  // and query.
  void keep(WalkKey key, std::unique_ptr<CommitStream> stream);

  [[nodiscard]] std::size_t size() const;

 private:
  struct Entry {
    WalkKey key;
    std::unique_ptr<CommitStream> stream;
    Clock::time_point used;
  };

  // Moves expired entries into `dropped`; the caller holds the lock.
  void drop_expired(Clock::time_point now, std::vector<std::unique_ptr<CommitStream>>& dropped);

  std::size_t capacity_;
  Clock::duration idle_limit_;
  mutable std::mutex mutex_;
  std::list<Entry> entries_;  // most recently used first
};

// The walks kept for the commands of this process.
WalkCache& shared_walk_cache();

}  // namespace quorvanta::history
