#pragma once
// The reply to one control request: a channel that holds at most one value.
// The pending table holds the sending end; dropping it closes the channel,
// which wakes the waiter.

#include <chrono>
#include <condition_variable>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "support/json.hpp"
#include "support/poisonable_mutex.hpp"

namespace quorvanta::claude {

class ControlReply {
 public:
  enum class Ending { TimedOut, Closed };

  void deliver(Json value) {
    {
      std::lock_guard lock(mutex_);
      if (!value_ && !closed_) value_ = std::move(value);
    }
    changed_.notify_all();
  }

  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    changed_.notify_all();
  }

  // The value, or why none came within the time.
  std::expected<Json, Ending> wait_for(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, limit, [this] { return value_.has_value() || closed_; })) {
      return std::unexpected(Ending::TimedOut);
    }
    if (value_) return std::move(*value_);
    return std::unexpected(Ending::Closed);
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Json> value_;
  bool closed_ = false;
};

// The sending end kept in the pending table.
class ControlReplySender {
 public:
  explicit ControlReplySender(std::shared_ptr<ControlReply> reply) : reply_(std::move(reply)) {}
  ControlReplySender(ControlReplySender&&) noexcept = default;
  ControlReplySender& operator=(ControlReplySender&&) noexcept = default;
  ~ControlReplySender() {
    if (reply_) reply_->close();
  }

  void send(Json value) const { reply_->deliver(std::move(value)); }

 private:
  std::shared_ptr<ControlReply> reply_;
};

using PendingRequests = support::PoisonableMutex<std::map<std::string, ControlReplySender>>;

}  // namespace quorvanta::claude
