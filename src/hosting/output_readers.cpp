/*
 * Reads `gh` output from pipes into strings of bounded size. One reader keeps the start and
 * reports an overflow, one keeps the end and marks the cut, and one keeps the start silently. All
 * go on reading after their limit is reached, so the writing process is not held up by a full
 * pipe.
 */
#include "hosting/output_readers.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <limits>


namespace quorvanta::hosting {
namespace {

// One read, retried when a signal interrupted it; the count or the error.
std::expected<std::size_t, std::error_code> read_some(int fd, char* data, std::size_t size) {
  for (;;) {
    const ssize_t count = ::read(fd, data, size);
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno != EINTR) return std::unexpected(std::error_code(errno, std::generic_category()));
  }
}

std::size_t saturating_add(std::size_t total, std::size_t more) {
  // Comparing against the maximum minus `more` avoids a sum that would wrap around to a small
  // number and hide an overflow of the cap.
  return total > std::numeric_limits<std::size_t>::max() - more
             ? std::numeric_limits<std::size_t>::max()
             : total + more;
}

}  // namespace

std::expected<std::size_t, std::error_code> read_bounded_gh_output(int fd, std::string& buffer,
                                                                   std::size_t cap) {
  std::array<char, kGhReadChunk> chunk;
  std::size_t total = 0;
  std::size_t kept = 0;
  for (;;) {
    auto count = read_some(fd, chunk.data(), chunk.size());
    if (!count) return std::unexpected(count.error());
    if (*count == 0) break;
    // `kept` never passes `cap`, so this cannot wrap. With a cap of 10,000 and full chunks, the
    // first read keeps 8,192 bytes, the second 1,808, and later ones none.
    const std::size_t room = cap - kept;
    const std::size_t taken = std::min(room, *count);
    buffer.append(chunk.data(), taken);
    kept += taken;
    total = saturating_add(total, *count);
  }
  // `total` also counts the discarded bytes, so output of exactly `cap` bytes passes and one byte
  // more fails.
  if (total > cap) return std::unexpected(std::make_error_code(std::errc::file_too_large));
  return total;
}

std::string gh_output_error(const std::error_code& error) {
  if (error == std::errc::file_too_large) return std::string(kSizeLimitMessage);
  return "Could not read GitHub CLI output.";
}

BoundedRead read_bounded_pipe(support::UniqueFd pipe, std::size_t cap) {
  // The zero is only a starting value; the next line replaces it.
  BoundedRead read{.outcome = 0, .bytes = {}};
  read.outcome = read_bounded_gh_output(pipe.get(), read.bytes, cap);
  return read;
}

std::expected<JobLogTail, std::string> read_job_log_tail(support::UniqueFd pipe) {
  std::array<char, kGhReadChunk> chunk;
  JobLogTail tail;
  for (;;) {
    auto count = read_some(pipe.get(), chunk.data(), chunk.size());
    if (!count) return std::unexpected(std::string("Could not read job log."));
    if (*count == 0) return tail;
    tail.bytes.append(chunk.data(), *count);
    // Trimming after each chunk keeps the string at 65,536 plus 8,192 bytes at most. At 65,636
    // bytes the oldest 100 are dropped.
    if (tail.bytes.size() > kJobLogTailBytes) {
      tail.bytes.erase(0, tail.bytes.size() - kJobLogTailBytes);
      tail.truncated = true;
    }
  }
}

std::string read_job_log_errors(support::UniqueFd pipe) {
  std::array<char, kJobLogErrorChunk> chunk;
  std::string kept;
  for (;;) {
    auto count = read_some(pipe.get(), chunk.data(), chunk.size());
    if (!count || *count == 0) return kept;
    // `kept` stops growing at the limit, after which the room is zero and the loop only drains the
    // pipe.
    const std::size_t room = kJobLogErrorBytes - kept.size();
    kept.append(chunk.data(), std::min(room, *count));
  }
}

}  // namespace quorvanta::hosting
