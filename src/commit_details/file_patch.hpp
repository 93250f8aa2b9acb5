#pragma once
// The patch of one file, of a commit against one of its parents or of one
// commit against another: parsed lines, the blame of the removed lines and
// the contents of both sides.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commit_details/patch_records.hpp"
#include "repository/repository_error.hpp"

namespace quorvanta::commit_details::patch {

using repository::RepositoryError;

// Context lines asked of Git: 3 unless given, never more than this.
inline constexpr std::uint32_t kDefaultContextLines = 3;
inline constexpr std::uint32_t kMaxContextLines = 100'000;

// Git's patch output for one file: its first kContentCap + 1 bytes and its
// full length.
struct PatchOutput {
  std::string head;
  std::uint64_t byte_count = 0;
};

// The Git arguments of the patch of `file_path` (and `old_path`, for a rename)
// between two full ids, or against the empty tree without an old side.
std::vector<std::string> patch_arguments(const std::filesystem::path& repository,
                                         std::string_view new_revision,
                                         const std::optional<std::string>& old_revision,
                                         std::string_view file_path,
                                         const std::optional<std::string>& old_path,
                                         PatchWhitespace whitespace,
                                         std::optional<std::uint32_t> context_lines);

std::expected<PatchOutput, RepositoryError> patch_output(
    const std::filesystem::path& repository, std::string_view new_revision,
    const std::optional<std::string>& old_revision, std::string_view file_path,
    const std::optional<std::string>& old_path, PatchWhitespace whitespace,
    std::optional<std::uint32_t> context_lines);

struct FilePatchRequest {
  std::string file_path;
  std::optional<std::string> old_path;
  PatchWhitespace whitespace = PatchWhitespace::Show;
  std::optional<std::uint32_t> context_lines;
  std::uint64_t generation = 0;
};

// The file's patch in `commit` against `parent` (a full parent id), or its
// first parent, or the empty tree for a root commit; in an opened repository.
std::expected<CommitFilePatchPayload, RepositoryError> query_commit_file_patch_in_repository(
    const std::filesystem::path& repository, std::string_view commit,
    const std::optional<std::string>& parent, const FilePatchRequest& request);

// The file's patch from `base` to `target`, in an opened repository.
std::expected<CommitFilePatchPayload, RepositoryError> query_compare_file_patch_in_repository(
    const std::filesystem::path& repository, std::string_view base, std::string_view target,
    const FilePatchRequest& request);

}  // namespace quorvanta::commit_details::patch
