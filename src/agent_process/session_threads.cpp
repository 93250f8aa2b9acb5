#include "agent_process/session_threads.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace quorvanta::agent_process {

SessionThreads::SessionThreads() : stop_signal_(::eventfd(0, EFD_CLOEXEC)) {}

std::expected<void, std::string> SessionThreads::start(std::move_only_function<void()> body) {
  std::list<Running> finished;
  std::lock_guard lock(mutex_);
  for (auto it = threads_.begin(); it != threads_.end();) {
    const auto next = std::next(it);
    if (it->done->load()) finished.splice(finished.end(), threads_, it);
    it = next;
  }
  for (auto& entry : finished) entry.thread.join();
  auto done = std::make_shared<std::atomic<bool>>(false);
  try {
    threads_.push_back({std::thread([body = std::move(body), done]() mutable {
                          body();
                          done->store(true);
                        }),
                        done});
  } catch (const std::system_error& error) {
    return std::unexpected(std::string(error.what()));
  }
  return {};
}

void SessionThreads::stop_and_join() {
  if (stop_signal_) {
    const std::uint64_t one = 1;
    while (::write(stop_signal_.get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
  }
  std::list<Running> running;
  {
    std::lock_guard lock(mutex_);
    running.swap(threads_);
  }
  for (auto& entry : running) entry.thread.join();
}

}  // namespace quorvanta::agent_process
