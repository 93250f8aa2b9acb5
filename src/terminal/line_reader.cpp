/*
 * Serves lines, exact lengths or the whole rest of a file from one descriptor and a buffer filled
 * in blocks. The descriptor runs ahead of what callers have received, and position_ marks the
 * first byte in buffer_ not yet handed out. Each way of reading must therefore use up the buffer
 * before it reads the file again.
 */
#include "terminal/line_reader.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>

namespace quorvanta::terminal {

std::optional<LineReader> LineReader::open(const std::filesystem::path& path) {
  support::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  return LineReader(std::move(fd));
}

bool LineReader::seek(std::uint64_t offset) {
  // Buffered bytes belong to the old offset and would otherwise be returned first.
  buffer_.clear();
  position_ = 0;
  return ::lseek(fd_.get(), static_cast<off_t>(offset), SEEK_SET) != static_cast<off_t>(-1);
}

// Replaces the whole buffer, so it may be called only once position_ has reached its end; unread
// bytes would be lost. After the end of the file or an error the buffer is empty, and a later call
// tries the read again.
bool LineReader::fill() {
  buffer_.resize(kLineReadBuffer);
  position_ = 0;
  for (;;) {
    const auto count = ::read(fd_.get(), buffer_.data(), buffer_.size());
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) failed_ = true;
    buffer_.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
    return count > 0;
  }
}

LineReader::Result LineReader::next(std::size_t max_bytes) {
  std::string line;
  for (;;) {
    if (position_ == buffer_.size() && !fill()) {
      if (failed_) return {Status::Failed, {}};
      if (line.empty()) return {Status::End, {}};
      return {Status::Partial, std::move(line)};
    }
    const auto* start = buffer_.data() + position_;
    const std::size_t available = buffer_.size() - position_;
    const auto* feed = static_cast<const char*>(std::memchr(start, '\n', available));
    const std::size_t take = feed ? static_cast<std::size_t>(feed - start) + 1 : available;
    // The bound counts the line feed: with max_bytes 3, "ab\n" passes and "abc\n" fails.
    if (line.size() + take > max_bytes) return {Status::Failed, {}};
    line.append(start, take);
    position_ += take;
    if (feed) return {Status::Line, std::move(line)};
  }
}

bool LineReader::read_exact(std::size_t length, std::string& out) {
  out.clear();
  while (out.size() < length) {
    // On false, out keeps the bytes read so far.
    if (position_ == buffer_.size() && !fill()) return false;
    const std::size_t take = std::min(length - out.size(), buffer_.size() - position_);
    out.append(buffer_, position_, take);
    position_ += take;
  }
  return true;
}

std::optional<std::string> LineReader::read_to_end(std::size_t max_bytes) {
  std::string text(buffer_, position_);
  buffer_.clear();
  position_ = 0;
  std::string chunk(64 * 1024, '\0');
  for (;;) {
    const auto count = ::read(fd_.get(), chunk.data(), chunk.size());
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return std::nullopt;
    if (count == 0) break;
    text.append(chunk, 0, static_cast<std::size_t>(count));
    if (text.size() > max_bytes) return std::nullopt;
  }
  return text;
}

}  // namespace quorvanta::terminal
