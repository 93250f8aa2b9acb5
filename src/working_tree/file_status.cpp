/*
 * Looks up one file's status entry with a path-limited `git status` first, and turns to the
 * whole-tree status when the limited answer cannot be had or relied on. The limited output is
 * parsed, checked for entries that might be half of a rename, and only then searched for the exact
 * path. Both routes end in the same lookup, so a missing entry is an empty optional while a failed
 * read is an error.
 */
#include "working_tree/file_status.hpp"

#include <algorithm>

#include "git_command/bounded_read.hpp"
#include "git_command/git_command.hpp"
#include "tool_compatibility/version_gate.hpp"
#include "working_tree/file_target.hpp"
#include "working_tree/path_command.hpp"
#include "working_tree/status.hpp"
#include "working_tree/status_readers.hpp"

namespace quorvanta::working_tree::patch {
namespace {

using repository::RepositoryError;
using status::WorkingTreeEntry;

// A side that rename or copy detection may pair with a path elsewhere.
bool may_pair(const std::optional<std::string>& letter) {
  return letter && (*letter == "A" || *letter == "D" || *letter == "R" || *letter == "C");
}

std::optional<WorkingTreeEntry> entry_of(const std::vector<WorkingTreeEntry>& entries,
                                         std::string_view file_path) {
  // Copies the entry out, because the pointer refers into a vector that both callers destroy when
  // they return.
  const auto* entry = find_entry(entries, file_path);
  return entry ? std::optional(*entry) : std::nullopt;
}

std::expected<std::optional<WorkingTreeEntry>, RepositoryError> from_whole_status(
    const std::filesystem::path& repository, std::string_view file_path) {
  auto entries = status::changed_entries_without_stats(repository);
  if (!entries) return std::unexpected(std::move(entries.error()));
  return entry_of(*entries, file_path);
}

}  // namespace

bool limited_entries_are_whole(const std::vector<WorkingTreeEntry>& entries) {
  return std::ranges::none_of(entries, [](const WorkingTreeEntry& entry) {
    // A single "M" entry passes and keeps the cheap read; one "A" on either side is enough to
    // reject the list.
    return entry.old_path || may_pair(entry.index_status) || may_pair(entry.worktree_status);
  });
}

std::expected<std::optional<WorkingTreeEntry>, RepositoryError> changed_file_entry(
    const std::filesystem::path& repository, std::string_view file_path) {
  if (tool_compatibility::GIT_STATUS_V1_FALLBACK.load()) {
    return from_whole_status(repository, file_path);
  }
  auto output = git_command::bounded_checked_output(
      repository, {"status", "--porcelain=v2", "-z", "--untracked-files=all", "--renames", "--",
                   git::literal_pathspec(file_path)});
  // A read this program stopped or refused would stop the same way again.
  if (!output && output.error().kind() == repository::RepositoryError::Kind::Refused) {
    return std::unexpected(std::move(output.error()));
  }
  // Other failures get a second try through the whole status, whose own error is then the one
  // reported.
  if (!output) return from_whole_status(repository, file_path);
  auto entries = status::parse_porcelain_v2(output->stdout_bytes);
  // An empty list passes this check, so a file without an entry needs no second read.
  if (!entries || !limited_entries_are_whole(*entries)) {
    return from_whole_status(repository, file_path);
  }
  return entry_of(*entries, file_path);
}

}  // namespace quorvanta::working_tree::patch
