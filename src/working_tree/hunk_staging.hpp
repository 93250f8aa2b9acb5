#pragma once
// Staging, unstaging and discarding one hunk of a file's diff: the file's
// header and that hunk are cut out of the current diff and handed to
// `git apply`, on the index or on the working tree.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "repository/repository_error.hpp"

namespace quorvanta::working_tree::patch {

using repository::RepositoryError;

// What to do with a hunk or a line; also the action of line staging.
enum class WorkingTreeHunkAction { Stage, Unstage, Discard };

inline constexpr std::string_view kApplyHunkLabel = "Apply working-tree hunk";

// Applies hunk `hunk_index` (from 0) of the file's diff on the side `staged`
// names. With `expected_fingerprint`, refuses a hunk whose fingerprint differs.
// Staging and unstaging record an undo entry; a discard records none.
std::expected<void, RepositoryError> apply_working_tree_hunk(
    const std::string& path, const std::string& file_path, bool staged, std::uint64_t hunk_index,
    WorkingTreeHunkAction action, const std::optional<std::string>& expected_fingerprint);

// The file header of the diff followed by hunk `hunk_index`, as Git's bytes.
std::expected<std::string, RepositoryError> select_patch_hunk(std::string_view diff,
                                                              std::uint64_t hunk_index);

}  // namespace quorvanta::working_tree::patch
