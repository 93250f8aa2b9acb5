#pragma once
// Repository summaries kept per opened path and reused while every file they
// were read from is unchanged, so that opening a repository whose state did
// not move costs no Git run.
//
// A summary is kept only when none of its files was modified within
// kSettledAge before its read began: a change made while Git was reading, or
// one whose time stamp a coarse file system cannot tell apart from the read,
// must never be hidden behind a kept answer.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "repository/records.hpp"

namespace quorvanta::repository::summary_cache {

inline constexpr std::chrono::seconds kSettledAge{2};

// The summary kept for this key, when its files still carry the same stamps.
// `key` names the opened path and everything else the answer depends on.
std::optional<RepositorySummary> reuse(const std::string& key);

// Keeps a freshly read summary of `opened`; `read_started` is when the read began.
void keep(const std::string& key, const std::filesystem::path& opened,
          const RepositorySummary& summary, std::chrono::system_clock::time_point read_started);

}  // namespace quorvanta::repository::summary_cache
