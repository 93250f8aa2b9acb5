/*
 * Looks the file up in a newly read status listing and starts the merge tool through the shared
 * path command runner, so a stale selection ends in a refusal with its own text and not in a Git
 * failure.
 */
#include "working_tree/merge_tool.hpp"

#include <algorithm>

#include "working_tree/path_command.hpp"
#include "working_tree/status.hpp"
#include "working_tree/writable_repository.hpp"

namespace quorvanta::working_tree {

using repository::RepositoryError;

std::expected<void, RepositoryError> open_merge_tool(const std::string& path,
                                                     const std::string& file_path) {
  auto summary = writable_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  auto entries = status::status_entries_without_stats(summary->path);
  if (!entries) return std::unexpected(std::move(entries.error()));
  // The whole status path must match, so a directory above a conflicted file is not found and is
  // refused as unchanged.
  const auto entry = std::ranges::find(*entries, file_path, &status::WorkingTreeEntry::path);
  if (entry == entries->end()) {
    return std::unexpected(RepositoryError::refused("selected file is no longer changed"));
  }
  if (!entry->conflicted) {
    return std::unexpected(RepositoryError::refused("selected file is no longer conflicted"));
  }
  return git::run_path_command(summary->path, {"mergetool", "--no-prompt"}, {file_path});
}

}  // namespace quorvanta::working_tree
