#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>
#include <tuple>

#include "git_operation_log/git_operation_log.hpp"
#include "support/temp_directory.hpp"
#include "support/process_scopes.hpp"

namespace quorvanta::git_operation_log {
namespace {

// Changes whenever the file is written or replaced.
std::tuple<ino_t, off_t, long, long> version_of(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  return {info.st_ino, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

// Writes entries as fast as it can until it is killed.
[[noreturn]] void write_forever(const std::filesystem::path& file) {
  if (!configure(file)) ::_exit(1);
  const std::string output(8192, 'x');
  for (;;) record_with_metadata("/r", {"fetch", "origin"}, true, output, false);
}

TEST(GitOperationLogInterruptedWrite, KilledWriterLeavesALoadableFile) {
  const quorvanta::testing::ScopedOperationLog operation_log_scope;
  quorvanta::testing::TempDirectory directory;
  const auto file = directory / "git-operation-log.json";

  std::minstd_rand random(20240611);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    const auto previous = version_of(file);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) write_forever(file);

    // Let the child replace the file at least once, then kill it somewhere
    // in the middle of a later write.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (version_of(file) == previous && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 8000));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself";

    auto loaded = configure(file);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_FALSE(query("/r").empty());
  }
}

}  // namespace
}  // namespace quorvanta::git_operation_log
