#pragma once
// Retrying work that failed only because another Git process holds the
// repository's index lock: up to 9 attempts, 150 ms apart, on the calling thread.

#include <chrono>
#include <thread>

#include "repository/repository_error.hpp"

namespace quorvanta::repository {

inline constexpr int kIndexLockAttempts = 9;
inline constexpr std::chrono::milliseconds kIndexLockPause{150};

// True for a GitFailed error whose text (ASCII letters lower-cased) names both
// "index.lock" and "unable to create".
bool is_transient_index_lock_error(const RepositoryError& error);

// Runs the operation (returning std::expected<T, RepositoryError>) until it
// succeeds, fails for another reason, or has run kIndexLockAttempts times; the
// last result comes back unchanged.
template <typename Operation>
auto retry_transient_index_lock(Operation&& operation) -> decltype(operation()) {
  for (int attempt = 1;; ++attempt) {
    auto result = operation();
    if (result || attempt == kIndexLockAttempts || !is_transient_index_lock_error(result.error())) {
      return result;
    }
    std::this_thread::sleep_for(kIndexLockPause);
  }
}

}  // namespace quorvanta::repository
