#pragma once
// The reader threads of a manager's sessions. Each ends with its session's
// output; releasing the owner tells the ones still running to stop reading
// and joins them all, so none outlives the application handle it uses.

#include <atomic>
#include <expected>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "support/unique_fd.hpp"

namespace quorvanta::agent_process {

class SessionThreads {
 public:
  SessionThreads();
  SessionThreads(const SessionThreads&) = delete;
  SessionThreads& operator=(const SessionThreads&) = delete;
  ~SessionThreads() { stop_and_join(); }

  // Readable once the threads must stop reading.
  [[nodiscard]] int stop_signal() const { return stop_signal_.get(); }

  // Starts a thread; the ones that already ended are joined first.
  std::expected<void, std::string> start(std::move_only_function<void()> body);

  void stop_and_join();

 private:
  struct Running {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  support::UniqueFd stop_signal_;
  std::mutex mutex_;
  std::list<Running> threads_;
};

}  // namespace quorvanta::agent_process
