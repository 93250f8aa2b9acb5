#pragma once
// The line counts being asked of Git right now, by repository, count digest
// and commit. A page that needs a count another page is reading waits for
// that read instead of asking Git for it again.

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace quorvanta::history {

class CountsInFlight {
 public:
  // The keys a caller took to count; given back when it goes, counted or not.
  class Claim {
   public:
    Claim(CountsInFlight& owner, std::vector<std::string> keys)
        : owner_(&owner), keys_(std::move(keys)) {}
    Claim(Claim&& other) noexcept : owner_(other.owner_), keys_(std::move(other.keys_)) {
      other.owner_ = nullptr;
    }
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;
    Claim& operator=(Claim&&) = delete;
    ~Claim() { release(); }
    void release();

   private:
    CountsInFlight* owner_;
    std::vector<std::string> keys_;
  };

  // Takes every key nobody counts now; `taken[i]` says whether keys[i] was.
  Claim claim(const std::vector<std::string>& keys, std::vector<bool>& taken);
  // Returns once none of the keys is being counted.
  void wait_for(const std::vector<std::string>& keys);
  // How many callers wait in wait_for now.
  [[nodiscard]] std::size_t waiting() const;

 private:
  void give_back(const std::vector<std::string>& keys);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::unordered_set<std::string> counting_;
  std::size_t waiting_ = 0;
};

}  // namespace quorvanta::history
