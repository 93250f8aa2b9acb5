#pragma once
// A mutex around a value that remembers when a holder failed while holding it.
//
// A task that leaves through an exception while it holds the guard marks the
// mutex as poisoned, like a lock whose holder crashed. Later holders still get
// the value and learn about the mark, so each owner can answer with its own
// "... lock poisoned" text or carry on with the data as it stands.

#include <exception>
#include <mutex>
#include <utility>

namespace quorvanta::support {

template <typename T>
class PoisonableMutex {
 public:
  class Guard {
   public:
    Guard(Guard&&) noexcept = default;
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_at_lock_) {
        owner_->poisoned_ = true;
      }
    }

    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }
    // True when an earlier holder failed while holding the lock.
    [[nodiscard]] bool was_poisoned() const { return was_poisoned_; }

   private:
    friend class PoisonableMutex;
    explicit Guard(PoisonableMutex& owner)
        : owner_(&owner),
          lock_(owner.mutex_),
          exceptions_at_lock_(std::uncaught_exceptions()),
          was_poisoned_(owner.poisoned_) {}

    PoisonableMutex* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_at_lock_;
    bool was_poisoned_;
  };

  PoisonableMutex() = default;
  template <typename... Args>
  explicit PoisonableMutex(std::in_place_t, Args&&... args) : value_(std::forward<Args>(args)...) {}

  PoisonableMutex(const PoisonableMutex&) = delete;
  PoisonableMutex& operator=(const PoisonableMutex&) = delete;

  // Waits for the lock; the guard reports whether the mutex was poisoned.
  [[nodiscard]] Guard lock() { return Guard(*this); }

  // Marks the mutex poisoned by hand (for holders that fail without unwinding).
  void poison() {
    std::lock_guard lock(mutex_);
    poisoned_ = true;
  }

 private:
  std::mutex mutex_;
  bool poisoned_ = false;  // guarded by mutex_
  T value_{};
};

}  // namespace quorvanta::support
