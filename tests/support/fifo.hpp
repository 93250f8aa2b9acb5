#pragma once
// FIFOs for tests of reads that must not wait on one.
//
//   Fifo exclude(repo.path() / ".git" / "info" / "exclude");
//   const auto outcome = without_waiting({&exclude}, [&] { return read(...); });
//   EXPECT_FALSE(outcome.released);
//
// A read that does wait on a FIFO is not left hanging: after a guard time
// every given FIFO is opened for writing, again and again until the work has
// ended, so each waiting open returns and reads nothing. The outcome says
// whether that was needed; the test then fails instead of hanging.

#include <chrono>
#include <filesystem>
#include <future>
#include <utility>
#include <vector>

namespace quorvanta::testing {

class Fifo {
 public:
  // Makes the FIFO (replacing a file of that name); throws when it cannot.
  explicit Fifo(std::filesystem::path path);
  ~Fifo();
  Fifo(const Fifo&) = delete;
  Fifo& operator=(const Fifo&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  // Lets every reader that waits in its open go on, reading nothing.
  void release() const;

 private:
  std::filesystem::path path_;
};

template <typename T>
struct Outcome {
  T value;
  bool released;  // a FIFO had to be opened for writing before the work ended
};

inline constexpr std::chrono::seconds kFifoGuard{40};

// Runs `work` on a thread of its own and answers what it answered.
template <typename Work>
auto without_waiting(const std::vector<const Fifo*>& fifos, Work&& work,
                     std::chrono::seconds guard = kFifoGuard) -> Outcome<decltype(work())> {
  auto running = std::async(std::launch::async, std::forward<Work>(work));
  bool released = false;
  if (running.wait_for(guard) != std::future_status::ready) {
    released = true;
    while (running.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
      for (const auto* fifo : fifos) fifo->release();
    }
  }
  return {running.get(), released};
}

}  // namespace quorvanta::testing
