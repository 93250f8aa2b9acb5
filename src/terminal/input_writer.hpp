#pragma once
// A session's input on its way to the terminal: a thread of its own writes
// queued input in order, so a child that stops reading never blocks the
// caller. A failed write is reported to the next caller.

#include <condition_variable>
#include <deque>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "support/unique_fd.hpp"

namespace quorvanta::terminal {

class InputWriter {
 public:
  // Starts the writing thread; throws std::system_error when it cannot.
  explicit InputWriter(support::UniqueFd master);
  InputWriter(const InputWriter&) = delete;
  InputWriter& operator=(const InputWriter&) = delete;
  // Drops input not yet written and ends the thread.
  ~InputWriter();

  // Queues the bytes (none for empty input). The error is the reason the
  // previous input could not be written, told once.
  std::expected<void, std::string> queue(std::string bytes);

 private:
  void run();
  bool write_all(const std::string& bytes);

  support::UniqueFd master_;
  support::UniqueFd wake_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> pending_;       // guarded by mutex_
  std::optional<std::string> failure_;    // guarded by mutex_
  bool stopping_ = false;                 // guarded by mutex_
  std::thread thread_;
};

}  // namespace quorvanta::terminal
