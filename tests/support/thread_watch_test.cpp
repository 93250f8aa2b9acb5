// A thread of this process in a read that opens files without asking what
// they are is judged by what it does: one blocked opening a FIFO for the
// window is released (its open fails), and told which file it was; one that
// sleeps, waits on a pipe of its own or works, however long, is left alone.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "support/fifo.hpp"
#include "support/process_watchdog.hpp"
#include "support/temp_directory.hpp"

namespace quorvanta::support {
namespace {

using namespace std::chrono_literals;

constexpr auto kWindow = 300ms;
// Far past the window: a thread the watch failed to release is let go by then.
constexpr std::chrono::seconds kGuard{10};

// What a watched thread did, and what its watch saw.
struct Watched {
  int result = 0;        // what the work answered (-1: its call failed)
  int error = 0;         // errno after it
  std::vector<std::string> stuck_on;  // the files on_stuck was told of
  std::optional<ThreadWatch::Release> released;
};

// Runs `work` on a thread of its own, watched for the whole of it.
Watched run_watched(const std::function<int()>& work) {
  std::mutex told_mutex;
  std::vector<std::string> told;
  auto running = std::async(std::launch::async, [&] {
    auto watch = std::make_shared<ThreadWatch>();
    watch->thread = ::gettid();
    watch->window = kWindow;
    watch->on_stuck = [&](const ThreadWatch::Release& release) {
      std::scoped_lock lock(told_mutex);
      told.push_back(release.file);
    };
    watch_thread(watch);
    Watched watched;
    errno = 0;
    watched.result = work();
    watched.error = errno;
    std::scoped_lock lock(watch->mutex);
    watch->ended = true;
    watched.released = watch->released;
    return watched;
  });
  auto watched = running.get();
  std::scoped_lock lock(told_mutex);
  watched.stuck_on = told;
  return watched;
}

TEST(ThreadWatch, AThreadBlockedOpeningAFifoIsReleasedNamingIt) {
  testing::TempDirectory folder;
  for (const bool through_folder : {false, true}) {
    SCOPED_TRACE(through_folder ? "opened against a folder's descriptor" : "opened by its full path");
    const testing::Fifo fifo(folder.path() / "refs" / "stash");
    const auto outcome = testing::without_waiting(
        {&fifo},
        [&] {
          return run_watched([&] {
            if (!through_folder) return ::open(fifo.path().c_str(), O_RDONLY | O_CLOEXEC);
            const int refs = ::open(fifo.path().parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            const int opened = ::openat(refs, "stash", O_RDONLY | O_CLOEXEC);
            const int error = errno;
            ::close(refs);
            errno = error;
            return opened;
          });
        },
        kGuard);
    EXPECT_FALSE(outcome.released) << "the open waited until the test let it go";
    const auto& watched = outcome.value;
    EXPECT_EQ(watched.result, -1);
    EXPECT_EQ(watched.error, EINTR);
    const auto reason = fifo.path().string() + " is a FIFO, not a regular file";
    ASSERT_TRUE(watched.released);
    EXPECT_EQ(watched.released->file, fifo.path().string());
    EXPECT_EQ(watched.released->reason, reason);
    EXPECT_EQ(watched.stuck_on, std::vector<std::string>{fifo.path().string()});
    // No open is left waiting on it: a writer finds no reader.
    const int writer = ::open(fifo.path().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_EQ(writer, -1);
    EXPECT_EQ(errno, ENXIO);
    if (writer >= 0) ::close(writer);
  }
}

// Each lasts several windows, and none waits on a file: none is released,
// and each ends as it would unwatched.
TEST(ThreadWatch, AThreadThatSleepsWaitsOnItsOwnPipeOrWorksIsLeftAlone) {
  const auto lasting = kWindow * 6;
  const struct {
    const char* name;
    std::function<int()> work;
  } cases[] = {
      {"sleeping", [&] {
         std::this_thread::sleep_for(lasting);
         return 0;
       }},
      {"reading a pipe written late", [&] {
         int ends[2];
         if (::pipe2(ends, O_CLOEXEC) != 0) return -2;
         std::thread writer([&] {
           std::this_thread::sleep_for(lasting);
           (void)::write(ends[1], "x", 1);
         });
         char byte = 0;
         const auto count = ::read(ends[0], &byte, 1);
         writer.join();
         ::close(ends[0]);
         ::close(ends[1]);
         return static_cast<int>(count);
       }},
      {"working", [&] {
         const auto end = std::chrono::steady_clock::now() + lasting;
         std::atomic<std::uint64_t> turns = 0;
         while (std::chrono::steady_clock::now() < end) turns.fetch_add(1, std::memory_order_relaxed);
         return turns.load() > 0 ? 0 : -2;
       }},
  };
  for (const auto& [name, work] : cases) {
    SCOPED_TRACE(name);
    const auto watched = run_watched(work);
    EXPECT_GE(watched.result, 0) << "errno " << watched.error;
    EXPECT_FALSE(watched.released);
    EXPECT_TRUE(watched.stuck_on.empty());
  }
}

}  // namespace
}  // namespace quorvanta::support
