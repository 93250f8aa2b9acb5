#pragma once
// What a remote change leaves beside the remote: the repository's entries in
// the undo journal and the mark on its cached remote tags.

#include <chrono>
#include <filesystem>

#include "references/remote_tags.hpp"
#include "undo_actions/journal.hpp"

namespace quorvanta::testing {

// Puts a fresh entry for the repository into the remote-tag cache.
inline void seed_remote_tag_cache(const std::filesystem::path& repository) {
  auto cache = references::remote_tag_cache();
  (*cache->lock())[references::remote_tag_cache_key(repository).native()] =
      references::RemoteTagCacheEntry{{}, nullptr, std::chrono::steady_clock::now()};
}

// Whether the entry was marked due since it was seeded.
inline bool remote_tag_cache_marked(const std::filesystem::path& repository) {
  using namespace std::chrono_literals;
  auto cache = references::remote_tag_cache();
  auto entries = cache->lock();
  const auto found = entries->find(references::remote_tag_cache_key(repository).native());
  return found != entries->end() &&
         found->second.refreshed_at < std::chrono::steady_clock::now() - 590s;
}

// How many entries the repository's undo stack holds.
inline std::size_t undo_entries(const std::filesystem::path& repository) {
  auto journal = undo_actions::stacks().lock();
  const auto found = journal->find(undo_actions::repository_key(repository));
  return found == journal->end() ? 0 : found->second.undo.size();
}

}  // namespace quorvanta::testing
