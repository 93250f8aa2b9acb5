#pragma once
// The repository file tree of the review pane: every file Git knows about in
// the working tree (tracked, untracked and ignored), each with one state, as a
// flat list sorted by the bytes of its path.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "repository/records.hpp"
#include "repository/repository_error.hpp"
#include "support/json.hpp"
#include "working_tree/status_entry.hpp"

namespace quorvanta::working_tree::status {

enum class RepositoryFileState { Clean, Modified, Added, Ignored, Deleted };

std::string_view state_name(RepositoryFileState state);

struct RepositoryFileEntry {
  std::string path;
  RepositoryFileState state = RepositoryFileState::Clean;
  friend bool operator==(const RepositoryFileEntry&, const RepositoryFileEntry&) = default;
};

void to_json(Json& json, const RepositoryFileEntry& entry);

struct RepositoryFileTreePayload {
  std::uint32_t contract_version = 1;
  std::uint64_t generation = 0;
  repository::RepositorySummary repository;
  std::vector<RepositoryFileEntry> entries;
};

// Fails only for a repository path that is not valid UTF-8.
std::expected<Json, std::string> write_json(const RepositoryFileTreePayload& payload);

// The state a changed status entry gives its path.
RepositoryFileState changed_entry_state(const WorkingTreeEntry& entry);

// Merges the NUL-separated outputs of `ls-files -z` (tracked, clean) and
// `ls-files --others --ignored --exclude-standard -z` (ignored) with the
// changed status entries, in that order, a later source replacing the state
// an earlier one gave a path. Directory paths (ending with "/") are dropped.
std::vector<RepositoryFileEntry> file_tree_entries(std::string_view tracked_output,
                                                   std::string_view ignored_output,
                                                   const std::vector<WorkingTreeEntry>& changed);

// The file tree of the repository at `path`; a bare repository fails with
// "bare repositories do not have a working tree".
std::expected<RepositoryFileTreePayload, repository::RepositoryError> query_repository_file_tree(
    const std::string& path, std::uint64_t generation);

}  // namespace quorvanta::working_tree::status
