#pragma once
// The status record of one working-tree path and the status answer.

#include <cstdint>
#include <expected>
#include <string_view>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "repository/records.hpp"
#include "support/json.hpp"

namespace quorvanta::working_tree::status {

struct WorkingTreeEntry {
  std::string path;
  std::optional<std::string> old_path;
  std::optional<std::string> index_status;
  std::optional<std::string> worktree_status;
  bool staged = false;
  bool unstaged = false;
  bool untracked = false;
  bool conflicted = false;
  bool ignored = false;
  bool submodule = false;
  std::optional<std::uint32_t> staged_additions;
  std::optional<std::uint32_t> staged_deletions;
  std::optional<std::uint32_t> unstaged_additions;
  std::optional<std::uint32_t> unstaged_deletions;
  friend bool operator==(const WorkingTreeEntry&, const WorkingTreeEntry&) = default;
};

void to_json(Json& json, const WorkingTreeEntry& entry);

// The stage-0 index entry of a path as a status read named it.
struct IndexSide {
  std::string mode;
  std::string object_id;
  friend bool operator==(const IndexSide&, const IndexSide&) = default;
};
// By path, what one status read knew of the index: the path's stage-0 entry,
// or none when the index held none. Paths the read said nothing certain about
// are not named.
using IndexSides = std::unordered_map<std::string, std::optional<IndexSide>>;

struct WorkingTreeStatusPayload {
  std::uint32_t contract_version = 1;
  std::uint64_t generation = 0;
  repository::RepositorySummary repository;
  std::vector<WorkingTreeEntry> entries;
  // Changed paths whose working-tree file was compared as it lies on disk:
  // a clean filter is named for them, and no filter runs on automatic reads,
  // so they may show changes that Git would not (Git LFS files are judged by
  // their pointers instead, and are not named).
  std::vector<std::string> without_clean_filter;
  // What the answer depends on (status_fingerprint.hpp).
  std::string fingerprint;
  // The caller already holds the answer with this fingerprint: only the
  // fingerprint is sent.
  bool unchanged = false;
};

// Fails only for a repository path that is not valid UTF-8.
std::expected<Json, std::string> write_json(const WorkingTreeStatusPayload& payload);

// An untracked or ignored path: that one flag, nothing else.
WorkingTreeEntry untracked_entry(std::string path);
WorkingTreeEntry ignored_entry(std::string path);

// A tracked path from Git's XY code ("." or " " for an unchanged side) and
// submodule field ("S..." for a submodule).
WorkingTreeEntry tracked_entry(std::string path, std::optional<std::string> old_path,
                               std::string_view xy, std::string_view submodule_field,
                               bool conflicted);

}  // namespace quorvanta::working_tree::status
