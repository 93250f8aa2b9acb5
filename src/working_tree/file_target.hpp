#pragma once
// The start every per-file working-tree action shares: open the repository
// for writing, require its working tree, and check the file path the
// interface sent.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "repository/records.hpp"
#include "repository/repository_error.hpp"
#include "undo_actions/records.hpp"
#include "working_tree/status_entry.hpp"
#include "working_tree/worktree_text.hpp"

namespace quorvanta::working_tree::patch {

struct FileTarget {
  repository::RepositorySummary summary;
  std::filesystem::path worktree;
  std::string file_path;  // as the status entries and the index name it
  WorktreeFile file;      // where its working-tree text is read and written
};

// Refuses a bare repository, one without a working tree ("repository has no
// working tree") and a file path that is not a plain path inside it.
std::expected<FileTarget, RepositoryError> open_file_target(const std::string& path,
                                                            std::string_view file_path);

// The first entry whose path equals `file_path` byte for byte.
const status::WorkingTreeEntry* find_entry(const std::vector<status::WorkingTreeEntry>& entries,
                                           std::string_view file_path);

// The undo snapshot of the file: its working-tree text where it is really
// read and written, its staged copy under its own path.
std::expected<std::vector<undo_actions::FileSnapshot>, RepositoryError> snapshot_target(
    const FileTarget& target, bool capture_worktree, bool capture_index);

}  // namespace quorvanta::working_tree::patch
