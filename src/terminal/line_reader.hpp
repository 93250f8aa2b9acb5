#pragma once
// Reads a file line by line through a small buffer, each line up to and
// including its line feed, with a bound on the length of one line.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "support/unique_fd.hpp"

namespace quorvanta::terminal {

// Agent files are read at most this much at a time: a whole session file, or one line.
inline constexpr std::size_t kMaxAgentFileBytes = 8'388'608;
inline constexpr std::size_t kLineReadBuffer = 8192;

class LineReader {
 public:
  enum class Status {
    Line,      // a complete line, its line feed included
    Partial,   // the end of the file came before a line feed; `text` holds what was there
    End,       // nothing more to read
    Failed,    // a read error, or a line longer than the bound
  };
  struct Result {
    Status status;
    std::string text;
  };

  // Nothing when the file cannot be opened for reading.
  static std::optional<LineReader> open(const std::filesystem::path& path);

  // Moves to an absolute byte offset; false when the seek fails.
  bool seek(std::uint64_t offset);

  // The next line of at most `max_bytes` bytes (line feed included).
  Result next(std::size_t max_bytes = kMaxAgentFileBytes);

  // Reads exactly `length` bytes at the current position into `out`; false on
  // a read error or an early end.
  bool read_exact(std::size_t length, std::string& out);

  // Everything from the current position to the end; nothing on a read error
  // or when there is more than `max_bytes`.
  std::optional<std::string> read_to_end(std::size_t max_bytes);

  [[nodiscard]] int fd() const { return fd_.get(); }

 private:
  explicit LineReader(support::UniqueFd fd) : fd_(std::move(fd)) {}
  // Refills the buffer; false at the end of the file or on an error (then `failed_`).
  bool fill();

  support::UniqueFd fd_;
  std::string buffer_;
  std::size_t position_ = 0;
  bool failed_ = false;
};

}  // namespace quorvanta::terminal
