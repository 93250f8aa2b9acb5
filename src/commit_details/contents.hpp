#pragma once
// The full text of a file on both sides of a file patch, each side read with
// `git show <revision>:<path>` and cut at kContentCap bytes.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "repository/repository_error.hpp"

namespace quorvanta::commit_details::patch {

using repository::RepositoryError;

struct FileSide {
  std::optional<std::string> text;  // none when the file does not exist at the revision
  bool cut = false;
};

struct CommitContents {
  std::optional<std::string> old_content;
  std::optional<std::string> new_content;
  bool content_truncated = false;
};

// Both sides: the old one (under `old_path` when given) at the old revision,
// then the new one under `file_path` at the new revision. Revisions are full ids.
std::expected<CommitContents, RepositoryError> load_commit_contents(
    const std::filesystem::path& repository, const std::optional<std::string>& old_revision,
    const std::optional<std::string>& new_revision, std::string_view file_path,
    const std::optional<std::string>& old_path);

// One side. A path that Git cannot show at the revision gives no text; only a
// failure to prepare or start Git is an error.
std::expected<FileSide, RepositoryError> git_file_contents(const std::filesystem::path& repository,
                                                           std::string_view revision,
                                                           std::string_view path);

}  // namespace quorvanta::commit_details::patch
