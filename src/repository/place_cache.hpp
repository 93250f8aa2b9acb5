#pragma once
// Repository places (where the working tree and the Git directories are) kept
// per opened path while the files they were read from are unchanged, so that
// an action in a repository whose index or branches moved since the last one
// finds its folders without a Git run: Git parses every configuration file
// on each run, and with a large one that is most of an action's time.
//
// As for summaries (summary_cache.hpp), a place is kept only when none of its
// files was modified within kSettledAge before its read began.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "repository/records.hpp"

namespace quorvanta::repository::place_cache {

// The place kept for this key, when its files still carry the same stamps.
// `key` names the opened path and everything else the answer depends on.
std::optional<RepositoryPlace> reuse(const std::string& key);

// Keeps a place of `opened` read (or taken from a kept summary) at `read_started`.
void keep(const std::string& key, const std::filesystem::path& opened, const RepositoryPlace& place,
          std::chrono::system_clock::time_point read_started);

}  // namespace quorvanta::repository::place_cache
