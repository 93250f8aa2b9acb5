#pragma once
// The reader threads of one terminal manager. Each reader runs detached and
// holds a membership while it runs; when the manager ends it wakes every
// reader and waits for the last to leave, so that no reader outlives what it
// uses (the diagnostics log, the event relay's sink) — at the process's exit
// least of all.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

#include "support/unique_fd.hpp"

namespace quorvanta::terminal {

class ReaderGroup : public std::enable_shared_from_this<ReaderGroup> {
 public:
  // A reader's place in the group, from before its thread starts until its
  // body returns.
  class Membership {
   public:
    explicit Membership(std::shared_ptr<ReaderGroup> group);
    Membership(Membership&& other) noexcept = default;
    Membership& operator=(Membership&&) = delete;
    Membership(const Membership&) = delete;
    Membership& operator=(const Membership&) = delete;
    ~Membership();
    // Readable once the group asks its readers to end.
    [[nodiscard]] int stop_fd() const;

   private:
    std::shared_ptr<ReaderGroup> group_;
  };

  // Throws std::system_error when the wake-up descriptor cannot be made.
  ReaderGroup();

  Membership join();

  // Wakes every reader and waits until none runs, for at most `bound`; false
  // when one still runs then.
  bool stop_and_wait(std::chrono::milliseconds bound);

 private:
  void leave();

  support::UniqueFd stop_;
  std::mutex mutex_;
  std::condition_variable left_;
  std::size_t running_ = 0;  // guarded by mutex_
};

}  // namespace quorvanta::terminal
