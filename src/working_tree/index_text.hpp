#pragma once
// A file's staged and committed copies: read as bytes for the diff view, and
// the staged text read and written as a line list for line actions.
//
// The staged copy is found by listing the index for the path as a literal
// pathspec and taking the stage-0 entry whose path is exactly the file's, so
// no file name is ever read as a revision, a stage number or a pattern.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "repository/repository_error.hpp"
#include "working_tree/line_list.hpp"

namespace quorvanta::working_tree::patch {

// Where a copy of a file is read: the index (stage 0) or the commit HEAD names.
enum class CopySource { Index, Head };

struct StagedEntry {
  std::string mode;
  std::string object_id;
};

// The stage-0 index entry of exactly `path`, none when there is none.
std::expected<std::optional<StagedEntry>, RepositoryError> staged_entry(
    const std::filesystem::path& repository, std::string_view path);

// The copy's bytes. A copy that does not exist fails: Git's output for a
// missing HEAD copy, "path '<path>' has no staged copy" for the index.
std::expected<std::string, RepositoryError> git_path_output(
    const std::filesystem::path& repository, CopySource source, std::string_view path);

// At most `limit` bytes of the copy, none when it does not exist; read
// through the library when that backend is in effect, else through Git. Only
// a Git that cannot be prepared or started is an error.
std::expected<std::optional<std::string>, RepositoryError> optional_git_path_output(
    const std::filesystem::path& repository, CopySource source, std::string_view path,
    std::size_t limit);

std::expected<LineList, RepositoryError> read_index_text(const std::filesystem::path& repository,
                                                         std::string_view path);

// Stores the joined lines as a new blob and points the path's index entry at
// it, keeping the entry's mode ("100644" for a path not yet in the index).
// Both runs that change the repository are entered in the operation log.
std::expected<void, RepositoryError> write_index_text(const std::filesystem::path& repository,
                                                      std::string_view path,
                                                      const LineList& lines);

}  // namespace quorvanta::working_tree::patch
