#pragma once
// The full text of a file on both sides of a file patch, each side cut at
// kContentCap bytes. While library reads are in effect both sides are read
// through libgit2; a read the library refuses is read again with
// `git show <revision>:<path>`.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "read_only_blobs/read_only_blobs.hpp"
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
// then the new one under `file_path` at the new revision. Revisions are full
// ids. With `use_library` (the read backend is "libgit2") the library reads
// them first, recording a blob_read_backend line; any refusal of it reads
// both sides again through the command line.
std::expected<CommitContents, RepositoryError> load_commit_contents(
    const std::filesystem::path& repository, const std::optional<std::string>& old_revision,
    const std::optional<std::string>& new_revision, std::string_view file_path,
    const std::optional<std::string>& old_path, bool use_library);

// Both sides through an open library reader; an error is the reader's refusal.
std::expected<CommitContents, RepositoryError> load_library_commit_contents(
    const read_only_blobs::Reader& reader, const std::optional<std::string>& old_revision,
    const std::optional<std::string>& new_revision, std::string_view file_path,
    const std::optional<std::string>& old_path);

// Both sides through the command line.
std::expected<CommitContents, RepositoryError> load_cli_commit_contents(
    const std::filesystem::path& repository, const std::optional<std::string>& old_revision,
    const std::optional<std::string>& new_revision, std::string_view file_path,
    const std::optional<std::string>& old_path);

// One side. A path that Git cannot show at the revision gives no text; only a
// failure to prepare or start Git is an error.
std::expected<FileSide, RepositoryError> git_file_contents(const std::filesystem::path& repository,
                                                           std::string_view revision,
                                                           std::string_view path);

}  // namespace quorvanta::commit_details::patch
