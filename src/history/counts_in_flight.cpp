/*
 * Callers share one mutex-guarded set of keys: a claim inserts the keys that are absent, and its
 * release erases them and wakes the waiters, which look at the set again. A caller that waits for
 * a key it still holds itself never returns, so it must release its claim first.
 */
#include "history/counts_in_flight.hpp"

#include <algorithm>

namespace quorvanta::history {

void CountsInFlight::Claim::release() {
  if (owner_ == nullptr) return;
  owner_->give_back(keys_);
  owner_ = nullptr;
}

CountsInFlight::Claim CountsInFlight::claim(const std::vector<std::string>& keys,
                                            std::vector<bool>& taken) {
  taken.assign(keys.size(), false);
  std::vector<std::string> mine;
  std::lock_guard lock(mutex_);
  for (std::size_t index = 0; index < keys.size(); ++index) {
    // A key listed twice is taken once: the second insert fails and its flag stays false.
    if (counting_.insert(keys[index]).second) {
      taken[index] = true;
      mine.push_back(keys[index]);
    }
  }
  return Claim(*this, std::move(mine));
}

void CountsInFlight::wait_for(const std::vector<std::string>& keys) {
  std::unique_lock lock(mutex_);
  ++waiting_;
  changed_.wait(lock, [&] {
    return std::ranges::none_of(keys, [&](const std::string& key) { return counting_.contains(key); });
  });
  --waiting_;
}

std::size_t CountsInFlight::waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_;
}

void CountsInFlight::give_back(const std::vector<std::string>& keys) {
  {
    std::lock_guard lock(mutex_);
    for (const auto& key : keys) counting_.erase(key);
  }
  changed_.notify_all();
}

}  // namespace quorvanta::history
