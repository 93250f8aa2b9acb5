#pragma once
// The prompt server's channel: what its two forwarding threads read, in the
// order they read it, for the main loop to handle one at a time.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "support/json.hpp"

namespace quorvanta::claude {

struct PermissionMessage {
  enum class Kind {
    Claude,       // a value read from standard input
    Application,  // a response read from the bridge
    Closed,       // one of the two inputs ended
  };
  Kind kind;
  Json value;
};

// Unbounded, first in first out, any number of senders and one receiver.
class PermissionChannel {
 public:
  // False once the receiver has gone: the sender should stop.
  bool send(PermissionMessage message) {
    {
      std::lock_guard lock(mutex_);
      if (receiver_gone_) return false;
      queue_.push_back(std::move(message));
    }
    ready_.notify_one();
    return true;
  }

  PermissionMessage receive() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return !queue_.empty(); });
    auto message = std::move(queue_.front());
    queue_.pop_front();
    return message;
  }

  // The receiver stops listening; what is queued and sent later is dropped.
  void close_receiver() {
    std::lock_guard lock(mutex_);
    receiver_gone_ = true;
    queue_.clear();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<PermissionMessage> queue_;
  bool receiver_gone_ = false;
};

}  // namespace quorvanta::claude
