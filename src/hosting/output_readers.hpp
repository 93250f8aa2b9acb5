#pragma once
// The readers that drain `gh`'s output pipes, one thread per pipe, so that
// `gh` never blocks on a full pipe while the runner watches its deadline.
// Each reader keeps a bounded part of what it reads and goes on reading to
// the end of the pipe, discarding the rest.

#include <chrono>
#include <cstddef>
#include <expected>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "support/unique_fd.hpp"

namespace quorvanta::hosting {

inline constexpr std::size_t kGhReadChunk = 8'192;
inline constexpr std::size_t kGhStdoutCap = 16'777'216;
inline constexpr std::size_t kGhStderrCap = 65'536;
inline constexpr std::size_t kJobLogTailBytes = 65'536;
inline constexpr std::size_t kJobLogErrorChunk = 4'096;
inline constexpr std::size_t kJobLogErrorBytes = 16'384;

inline constexpr std::string_view kSizeLimitMessage =
    "GitHub CLI response exceeded the in-app size limit. Open GitHub for this view.";

// Reads `fd` to its end in 8 KiB chunks, appending at most `cap` bytes to
// `buffer` in all. Answers the number of bytes the pipe delivered (saturating),
// or the error: the read's own error at once, or, at the end of a pipe that
// delivered more than `cap`, std::errc::file_too_large. `buffer` keeps what was
// appended in every case.
std::expected<std::size_t, std::error_code> read_bounded_gh_output(int fd, std::string& buffer,
                                                                   std::size_t cap);

// A reading error as the user's message: the size-limit text for an overflow,
// a fixed text for anything else.
std::string gh_output_error(const std::error_code& error);

struct BoundedRead {
  std::expected<std::size_t, std::error_code> outcome;
  std::string bytes;  // kept whatever the outcome
};

// The body of a bounded reader thread: owns the pipe and closes it at the end.
BoundedRead read_bounded_pipe(support::UniqueFd pipe, std::size_t cap);

struct JobLogTail {
  std::string bytes;  // the whole log, or its last 65,536 bytes
  bool truncated = false;
};

// The tail reader of a job log's standard output; a read error answers
// "Could not read job log.".
std::expected<JobLogTail, std::string> read_job_log_tail(support::UniqueFd pipe);

// The head reader of a job log's standard error: its first 16,384 bytes; a
// read error ends it quietly with what it kept.
std::string read_job_log_errors(support::UniqueFd pipe);

// One reader running on a thread of its own. The result is taken by join();
// a reader that ended by an exception has none. A reader that was never
// joined (the runner left early, for example because a thread could not be
// started) is detached: it owns its pipe and its result slot, and ends by
// itself once the killed `gh` has closed the pipe.
template <typename Result>
class ReaderThread {
 public:
  template <typename Body>
  explicit ReaderThread(Body body) {
    std::packaged_task<Result()> task(std::move(body));
    result_ = task.get_future();
    thread_ = std::thread(std::move(task));
  }
  ReaderThread(const ReaderThread&) = delete;
  ReaderThread& operator=(const ReaderThread&) = delete;
  ~ReaderThread() {
    if (thread_.joinable()) thread_.detach();
  }

  // True once the reader has reached the end of its pipe (or failed).
  [[nodiscard]] bool finished() const {
    return result_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }

  std::optional<Result> join() {
    thread_.join();
    try {
      return result_.get();
    } catch (...) {
      return std::nullopt;
    }
  }

 private:
  std::future<Result> result_;
  std::thread thread_;
};

}  // namespace quorvanta::hosting
