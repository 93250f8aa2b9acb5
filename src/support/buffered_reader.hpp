#pragma once
// A buffered reader over a file descriptor whose reads can be bounded by a
// deadline and cut short by a stop signal (a descriptor that turns readable).

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvanta::support {

class BufferedReader {
 public:
  using Deadline = std::chrono::steady_clock::time_point;

  explicit BufferedReader(int fd, std::size_t capacity = 8192) : fd_(fd), buffer_(capacity) {}

  // Every later read must finish by this time; none lifts the bound.
  void set_deadline(std::optional<Deadline> deadline) { deadline_ = deadline; }
  // Reads give up as soon as this descriptor is readable.
  void set_stop_signal(int fd) { stop_fd_ = fd; }

  [[nodiscard]] std::string_view buffered() const {
    return {buffer_.data() + begin_, end_ - begin_};
  }
  void consume(std::size_t count) { begin_ += count; }

  // One read into the empty buffer. False at end of stream, on a read
  // error, at the deadline or on the stop signal.
  bool fill();

 private:
  bool wait_readable();

  int fd_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::optional<Deadline> deadline_;
  int stop_fd_ = -1;
};

}  // namespace quorvanta::support

namespace quorvanta::support {

// The next line without its line feed; the last line may lack one. None at
// the end of the input (or on a read failure, the deadline or the stop signal).
std::optional<std::string> read_line(BufferedReader& reader);

}  // namespace quorvanta::support
