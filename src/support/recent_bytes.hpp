#pragma once
// Entries kept most recently used first, with the bytes each holds counted,
// for the stores that keep what they read within a limit in bytes.
// The caller holds its own lock around every use.

#include <algorithm>
#include <cstddef>
#include <list>

namespace quorvanta::support {

// `Entry` has a `std::size_t bytes` member, changed only through `resize`.
template <typename Entry>
class RecentBytes {
 public:
  explicit RecentBytes(std::size_t byte_limit) : byte_limit_(byte_limit) {}

  // The first entry that matches, now the most recently used; null when none.
  template <typename Match>
  Entry* use(Match match) {
    const auto found = std::ranges::find_if(entries_, match);
    if (found == entries_.end()) return nullptr;
    entries_.splice(entries_.begin(), entries_, found);
    return &entries_.front();
  }

  // Whether an entry matches, without using it.
  template <typename Match>
  [[nodiscard]] bool contains(Match match) const {
    return std::ranges::find_if(entries_, match) != entries_.end();
  }

  Entry& add(Entry entry) {
    bytes_ += entry.bytes;
    entries_.push_front(std::move(entry));
    return entries_.front();
  }

  void resize(Entry& entry, std::size_t bytes) {
    bytes_ = bytes_ - entry.bytes + bytes;
    entry.bytes = bytes;
  }

  template <typename Match>
  void erase_if(Match match) {
    for (auto entry = entries_.begin(); entry != entries_.end();) {
      if (match(*entry)) {
        bytes_ -= entry->bytes;
        entry = entries_.erase(entry);
      } else {
        ++entry;
      }
    }
  }

  // Drops the least recently used entries while the bytes are over the
  // limit and more than `keep` entries are left.
  void drop_oldest(std::size_t keep = 0) {
    while (bytes_ > byte_limit_ && entries_.size() > keep) {
      bytes_ -= entries_.back().bytes;
      entries_.pop_back();
    }
  }

  // Drops the least recently used entries while more than `count` are kept.
  void keep_at_most(std::size_t count) {
    while (entries_.size() > count) {
      bytes_ -= entries_.back().bytes;
      entries_.pop_back();
    }
  }

  [[nodiscard]] bool over_limit() const { return bytes_ > byte_limit_; }
  [[nodiscard]] std::size_t bytes() const { return bytes_; }
  [[nodiscard]] std::size_t byte_limit() const { return byte_limit_; }
  [[nodiscard]] std::size_t size() const { return entries_.size(); }
  [[nodiscard]] Entry* oldest() { return entries_.empty() ? nullptr : &entries_.back(); }

 private:
  std::size_t byte_limit_;
  std::list<Entry> entries_;  // most recently used first
  std::size_t bytes_ = 0;
};

}  // namespace quorvanta::support
