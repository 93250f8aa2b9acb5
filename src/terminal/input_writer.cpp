/*
 * Hands input from callers to one writing thread through a queue guarded by a mutex. The thread
 * takes one entry at a time and writes it without the lock, waiting in poll while the terminal is
 * full. Failures travel back through a shared field that the next queue call empties. Stopping
 * must reach the thread in either wait, on the condition variable or in poll.
 */
#include "terminal/input_writer.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

#include "support/process.hpp"

namespace quorvanta::terminal {

InputWriter::InputWriter(support::UniqueFd master) : master_(std::move(master)) {
  wake_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wake_) throw std::system_error(errno, std::generic_category(), "eventfd");
  const int flags = ::fcntl(master_.get(), F_GETFL);
  if (flags < 0 || ::fcntl(master_.get(), F_SETFL, flags | O_NONBLOCK) < 0) {
    throw std::system_error(errno, std::generic_category(), "fcntl");
  }
  // The thread starts last, as it uses the descriptors set up above.
  thread_ = std::thread([this] { run(); });
}

InputWriter::~InputWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  // The condition variable cannot interrupt poll, so the event descriptor wakes a thread waiting
  // there.
  const std::uint64_t one = 1;
  (void)!::write(wake_.get(), &one, sizeof one);
  if (thread_.joinable()) thread_.join();
}

std::expected<void, std::string> InputWriter::queue(std::string bytes) {
  std::lock_guard lock(mutex_);
  // A call that reports a failure does not queue its own bytes.
  if (failure_) {
    auto reason = std::move(*failure_);
    failure_.reset();
    return std::unexpected("failed to write terminal input: " + reason);
  }
  if (!bytes.empty()) {
    pending_.push_back(std::move(bytes));
    changed_.notify_all();
  }
  return {};
}

void InputWriter::run() {
  while (true) {
    std::string bytes;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stopping_ || !pending_.empty(); });
      if (stopping_) return;
      bytes = std::move(pending_.front());
      pending_.pop_front();
    }
    if (!write_all(bytes)) return;
  }
}

// False once the writer is stopping.
bool InputWriter::write_all(const std::string& bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    // A short write goes on from the first unsent byte: 3 of 10 sent leaves 7.
    const ssize_t result = ::write(master_.get(), bytes.data() + written, bytes.size() - written);
    if (result > 0) {
      written += static_cast<std::size_t>(result);
      continue;
    }
    if (result < 0 && errno == EINTR) continue;
    if (result < 0 && errno == EAGAIN) {
      std::array<pollfd, 2> ready{{{master_.get(), POLLOUT, 0}, {wake_.get(), POLLIN, 0}}};
      if (::poll(ready.data(), ready.size(), -1) < 0 && errno != EINTR) {
        std::lock_guard lock(mutex_);
        failure_ = support::system_error_text(errno);
        return !stopping_;
      }
      if (ready[1].revents != 0) return false;
      continue;
    }
    std::lock_guard lock(mutex_);
    // A write of zero bytes sets no errno, so it is reported as EIO. Input queued behind the
    // failed entry is dropped.
    failure_ = support::system_error_text(result < 0 ? errno : EIO);
    pending_.clear();
    return !stopping_;
  }
  return true;
}

}  // namespace quorvanta::terminal
