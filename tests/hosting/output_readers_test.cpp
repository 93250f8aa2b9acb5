#include "hosting/output_readers.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

namespace quorvanta::hosting {
namespace {

// A pipe whose write end a thread fills with `bytes` and then closes, so a
// reader that stopped reading early would leave the writer blocked.
struct FilledPipe {
  support::UniqueFd read_end;
  std::thread writer;

  explicit FilledPipe(std::string bytes) {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    read_end = support::UniqueFd(fds[0]);
    writer = std::thread([fd = support::UniqueFd(fds[1]), bytes = std::move(bytes)] {
      std::string_view left = bytes;
      while (!left.empty()) {
        const auto written = ::write(fd.get(), left.data(), left.size());
        if (written <= 0) return;
        left.remove_prefix(static_cast<std::size_t>(written));
      }
    });
  }
  ~FilledPipe() { writer.join(); }
};

std::string numbered_bytes(std::size_t count) {
  std::string bytes(count, '\0');
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>('a' + i % 26);
  return bytes;
}

TEST(GhOutputReaders, BoundedReaderKeepsTheCapAndCountsEverything) {
  for (const std::size_t size : {std::size_t{0}, std::size_t{20'000}, std::size_t{20'001}}) {
    const auto bytes = numbered_bytes(size);
    FilledPipe pipe(bytes);
    const auto read = read_bounded_pipe(std::move(pipe.read_end), 20'000);
    EXPECT_EQ(read.bytes, bytes.substr(0, 20'000)) << size;
    if (size <= 20'000) {
      EXPECT_EQ(read.outcome, size);
    } else {
      ASSERT_FALSE(read.outcome);
      EXPECT_EQ(gh_output_error(read.outcome.error()),
                "GitHub CLI response exceeded the in-app size limit. Open GitHub for this view.");
    }
  }
  EXPECT_EQ(gh_output_error(std::make_error_code(std::errc::io_error)),
            "Could not read GitHub CLI output.");
}

TEST(GhOutputReaders, JobLogTailKeepsTheLastBytes) {
  struct Case {
    std::size_t size;
    bool truncated;
  };
  for (const auto& c : {Case{0, false}, Case{65'536, false}, Case{65'537, true},
                        Case{3'000'001, true}}) {
    const auto bytes = numbered_bytes(c.size);
    FilledPipe pipe(bytes);
    const auto tail = read_job_log_tail(std::move(pipe.read_end));
    ASSERT_TRUE(tail) << c.size;
    EXPECT_EQ(tail->truncated, c.truncated) << c.size;
    EXPECT_EQ(tail->bytes, bytes.substr(bytes.size() - std::min<std::size_t>(bytes.size(), 65'536)))
        << c.size;
  }
}

TEST(GhOutputReaders, JobLogErrorsKeepTheFirstBytesAndDrainTheRest) {
  const auto bytes = numbered_bytes(1 << 20);
  FilledPipe pipe(bytes);
  EXPECT_EQ(read_job_log_errors(std::move(pipe.read_end)), bytes.substr(0, 16'384));
}

}  // namespace
}  // namespace quorvanta::hosting
