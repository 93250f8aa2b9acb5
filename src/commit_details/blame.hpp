#pragma once
// Blame of a line range on request, and of the removed lines of a patch.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commit_details/line_blame.hpp"
#include "commit_details/patch_lines.hpp"
#include "repository/repository_error.hpp"
#include "support/json.hpp"

namespace quorvanta::commit_details::patch {

using repository::RepositoryError;

// A requested range covers at most this many lines.
inline constexpr std::uint64_t kMaxBlameLines = 2'001;

struct LineBlamePayload {
  std::uint64_t generation = 0;
  std::string revision;  // full id of the blamed commit
  std::string path;
  std::vector<LineBlame> lines;
};

void to_json(Json& json, const LineBlamePayload& payload);

// "invalid blame line range" unless 1 <= start <= end and the range has at
// most kMaxBlameLines lines.
std::expected<void, RepositoryError> check_blame_range(std::uint64_t start_line,
                                                       std::uint64_t end_line);

// Blames lines start..end (1-based, inclusive) of a file at a revision, in an
// opened repository.
std::expected<LineBlamePayload, RepositoryError> query_line_blame_in_repository(
    const std::filesystem::path& repository, std::string_view revision, std::string_view file_path,
    std::uint64_t start_line, std::uint64_t end_line, std::uint64_t generation);

}  // namespace quorvanta::commit_details::patch
