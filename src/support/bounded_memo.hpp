#pragma once
// Answers that never change once computed (the counts between two commits, a
// commit's line counts), kept by key up to a number of entries and a number
// of bytes (keys and values); when either is exceeded, the entry kept
// longest goes first. Safe to use from several threads.

#include <cstddef>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace quorvanta::support {

// The bytes a kept value holds, counted against the memo's byte budget.
template <typename Value>
std::size_t memo_value_bytes(const Value&) {
  return sizeof(Value);
}

template <typename Item>
std::size_t memo_value_bytes(const std::vector<Item>& items) {
  return sizeof(items) + items.size() * sizeof(Item);
}

template <typename Value>
class BoundedMemo {
 public:
  explicit BoundedMemo(std::size_t capacity,
                       std::size_t byte_limit = std::numeric_limits<std::size_t>::max())
      : capacity_(capacity), byte_limit_(byte_limit) {}

  [[nodiscard]] std::optional<Value> find(const std::string& key) const {
    std::lock_guard lock(mutex_);
    const auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    return found->second;
  }

  void keep(const std::string& key, Value value) {
    std::lock_guard lock(mutex_);
    if (capacity_ == 0) return;
    const std::size_t value_bytes = memo_value_bytes(value);
    // A value larger than the whole budget would only push everything out.
    if (key.size() + value_bytes > byte_limit_) return;
    const auto found = values_.find(key);
    if (found != values_.end()) {
      bytes_ -= memo_value_bytes(found->second);
      found->second = std::move(value);
      bytes_ += value_bytes;
    } else {
      values_.emplace(key, std::move(value));
      order_.push_back(key);
      bytes_ += key.size() + value_bytes;
    }
    while (!order_.empty() && (order_.size() > capacity_ || bytes_ > byte_limit_)) {
      const auto oldest = values_.find(order_.front());
      bytes_ -= order_.front().size() + memo_value_bytes(oldest->second);
      values_.erase(oldest);
      order_.pop_front();
    }
  }

  [[nodiscard]] std::size_t size() const {
    std::lock_guard lock(mutex_);
    return values_.size();
  }

  [[nodiscard]] std::size_t bytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Value> values_;
  std::deque<std::string> order_;
  std::size_t capacity_;
  std::size_t byte_limit_;
  std::size_t bytes_ = 0;
};

}  // namespace quorvanta::support
