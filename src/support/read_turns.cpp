#include "support/read_turns.hpp"

#include <utility>

namespace quorvanta::support {

ReadTurns::Turn::Turn(Turn&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), key_(std::move(other.key_)) {}

ReadTurns::Turn::~Turn() {
  if (owner_ != nullptr) owner_->give_back(key_);
}

std::expected<ReadTurns::Turn, ReadTurns::Declined> ReadTurns::take(const std::string& key,
                                                                    bool wait,
                                                                    Clock::duration bound) {
  std::unique_lock lock(mutex_);
  for (;;) {
    const auto now = Clock::now();
    const auto found = running_.find(key);
    if (found == running_.end()) {
      running_.emplace(key, now);
      return Turn(*this, key);
    }
    const auto started = found->second;
    if (!wait || now - started >= bound) return std::unexpected(Declined{now - started});
    ended_.wait_until(lock, started + bound);
  }
}

void ReadTurns::give_back(const std::string& key) {
  {
    std::scoped_lock lock(mutex_);
    running_.erase(key);
  }
  ended_.notify_all();
}

}  // namespace quorvanta::support
