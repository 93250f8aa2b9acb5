#pragma once
// One read at a time for each key (a repository's path): a read that finds
// another of its key running waits for that one to end, or is declined at
// once when waiting would only hold a worker for a read that does not end.
// A key is held only while its read runs, so the table never holds more keys
// than there are workers.

#include <chrono>
#include <condition_variable>
#include <expected>
#include <mutex>
#include <string>
#include <unordered_map>

namespace quorvanta::support {

class ReadTurns {
 public:
  using Clock = std::chrono::steady_clock;

  // Held for the length of one read; gives the key back when it goes.
  class Turn {
   public:
    Turn(Turn&& other) noexcept;
    Turn& operator=(Turn&&) = delete;
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    ~Turn();

   private:
    friend class ReadTurns;
    Turn(ReadTurns& owner, std::string key) : owner_(&owner), key_(std::move(key)) {}
    ReadTurns* owner_;
    std::string key_;
  };

  // Why a turn was not given: how long the read holding the key has run.
  struct Declined {
    Clock::duration running_for;
  };

  ReadTurns() = default;
  ReadTurns(const ReadTurns&) = delete;
  ReadTurns& operator=(const ReadTurns&) = delete;

  // The key's turn: at once when no read of it runs. Otherwise, when `wait`,
  // once the running read has ended, waiting no longer than until it has run
  // for `bound`; declined past that, and at once without `wait`.
  std::expected<Turn, Declined> take(const std::string& key, bool wait, Clock::duration bound);

 private:
  void give_back(const std::string& key);

  std::mutex mutex_;
  std::condition_variable ended_;
  std::unordered_map<std::string, Clock::time_point> running_;
};

}  // namespace quorvanta::support
