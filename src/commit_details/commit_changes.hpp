#pragma once
// A commit's changed files against one parent (or the empty tree), with line
// counts, and its note.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commit_details/changed_files.hpp"
#include "repository/repository_error.hpp"

namespace quorvanta::commit_details {

using repository::RepositoryError;

struct CommitChanges {
  std::vector<files::ChangedFile> files;
  std::optional<std::string> notes;
};

// `commit` and `compared_parent` are full ids. Without a compared parent the
// commit is diffed against the empty tree. With `use_library` (the read
// backend is "libgit2") the library reader is asked first and the command
// line answers when it refuses; either way one commit_details_read_backend
// line records which backend served.
std::expected<CommitChanges, RepositoryError> collect_commit_changes(
    const std::filesystem::path& repository, std::string_view commit,
    const std::optional<std::string>& compared_parent, bool include_notes, bool use_library);

}  // namespace quorvanta::commit_details
