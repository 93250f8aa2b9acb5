#pragma once
// The shown references (branches, remote-tracking branches, tags) as the
// repository summary's library read found them, kept so that the reference
// listing that follows an opening does not walk them a second time. An entry
// holds while every file the references are read from carries the same
// stamps, and is kept only when none of them changed within
// summary_cache::kSettledAge before the read began (the summary's own rule).
// The store is bounded in bytes; the least recently used entry goes first.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <vector>

#include "read_only_git/read_only_git.hpp"

namespace quorvanta::repository::kept_references {

inline constexpr std::size_t kCapacityBytes = std::size_t{16} << 20;

// Keeps what a read of `common_directory`'s references that began at
// `read_started` found.
void keep(const std::filesystem::path& common_directory,
          const std::vector<read_only_git::Reference>& references,
          std::chrono::system_clock::time_point read_started);

using References = std::shared_ptr<const std::vector<read_only_git::Reference>>;

// The references kept for the repository of this common Git directory, when
// their files are unchanged since; none otherwise.
References reuse(
    const std::filesystem::path& common_directory);

// The bytes an entry of these references is counted for.
std::size_t footprint(const std::vector<read_only_git::Reference>& references);

}  // namespace quorvanta::repository::kept_references
