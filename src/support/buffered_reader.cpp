/*
 * Reads a descriptor in chunks and hands out lines from them. Each fill waits first if a deadline
 * or stop signal is set, then takes one chunk. Lines are gathered across fills, so one may be
 * longer than the buffer.
 */
#include "support/buffered_reader.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace quorvanta::support {

bool BufferedReader::wait_readable() {
  // With neither bound set, the read itself may block.
  if (!deadline_ && stop_fd_ < 0) return true;
  for (;;) {
    int timeout_ms = -1;
    if (deadline_) {
      // Rounded up: with 0.4 ms left, rounding down would give up early.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(
          *deadline_ - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      timeout_ms = static_cast<int>(left.count());
    }
    pollfd watched[2] = {{fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    const int ready = ::poll(watched, stop_fd_ >= 0 ? 2 : 1, timeout_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return false;
    if (ready == 0) continue;  // the deadline check above decides
    // Checked before the data, so a stop wins when both are ready.
    if (stop_fd_ >= 0 && watched[1].revents != 0) return false;
    return true;  // readable, closed or failed: the read tells which
  }
}

bool BufferedReader::fill() {
  // Drops anything unconsumed, so the buffer must be used up first.
  begin_ = 0;
  end_ = 0;
  if (!wait_readable()) return false;
  for (;;) {
    const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    end_ = static_cast<std::size_t>(got);
    return true;
  }
}

}  // namespace quorvanta::support

namespace quorvanta::support {

std::optional<std::string> read_line(BufferedReader& reader) {
  std::string line;
  for (;;) {
    if (reader.buffered().empty() && !reader.fill()) {
      // A deadline or stop in mid-line also returns the part read so far.
      if (line.empty()) return std::nullopt;
      return line;
    }
    const std::string_view buffered = reader.buffered();
    const std::size_t feed = buffered.find('\n');
    if (feed != std::string_view::npos) {
      line.append(buffered.substr(0, feed));
      reader.consume(feed + 1);
      return line;
    }
    line.append(buffered);
    reader.consume(buffered.size());
  }
}

}  // namespace quorvanta::support
