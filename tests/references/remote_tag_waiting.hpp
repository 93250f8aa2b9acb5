#pragma once
// Waiting for the background remote-tag refresh of a repository to end.

#include <chrono>
#include <filesystem>
#include <thread>

#include "references/remote_tags.hpp"

namespace quorvanta::testing {

// True once the repository's entry has no running refresh (or none was
// ever started), false after the time limit.
using references::remote_tag_cache;
using references::remote_tag_cache_key;

inline bool wait_for_remote_tag_refresh(const std::filesystem::path& path,
                                        std::chrono::seconds limit = std::chrono::seconds(20)) {
  const auto key = remote_tag_cache_key(path).native();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    {
      auto entries = remote_tag_cache()->lock();
      const auto found = entries->find(key);
      if (found == entries->end() || !found->second.refreshing) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace quorvanta::testing
