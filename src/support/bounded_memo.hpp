#pragma once
// Answers that never change once computed (the counts between two commits, a
// commit's line counts), kept by key up to a number of entries; when full,
// the entry kept longest goes first. Safe to use from several threads.

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace quorvanta::support {

template <typename Value>
class BoundedMemo {
 public:
  explicit BoundedMemo(std::size_t capacity) : capacity_(capacity) {}

  [[nodiscard]] std::optional<Value> find(const std::string& key) const {
    std::lock_guard lock(mutex_);
    const auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    return found->second;
  }

  void keep(const std::string& key, Value value) {
    std::lock_guard lock(mutex_);
    if (capacity_ == 0) return;
    const auto [place, inserted] = values_.insert_or_assign(key, std::move(value));
    if (!inserted) return;
    order_.push_back(key);
    if (order_.size() > capacity_) {
      values_.erase(order_.front());
      order_.pop_front();
    }
  }

  [[nodiscard]] std::size_t size() const {
    std::lock_guard lock(mutex_);
    return values_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Value> values_;
  std::deque<std::string> order_;
  std::size_t capacity_;
};

}  // namespace quorvanta::support
