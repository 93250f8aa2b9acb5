#pragma once
// Why a working-tree diff that Git calls binary has no text: Git compares a
// file over 32 MiB as binary without reading it (the diff's bigFileThreshold),
// so a text file of that size is too large to compare, not binary. The sizes
// of both sides say so.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>

#include "commit_details/patch_records.hpp"
#include "repository/repository_error.hpp"
#include "working_tree/status_entry.hpp"

namespace quorvanta::working_tree::patch {

// Past this many bytes a side is compared as binary, its content unread.
inline constexpr std::uint64_t kLargestComparedFile = 32u << 20;

// The sides' sizes when one of them is over kLargestComparedFile and none of
// them starts as binary content does (a zero byte among its first 8,000
// bytes, Git's own test); none when the diff is binary for its content. The
// sides are those of the diff: staged copy and working-tree file for the
// unstaged side (the file alone when untracked), committed and staged copy
// for the staged side.
std::expected<std::optional<commit_details::patch::ComparedSizes>, repository::RepositoryError>
too_large_to_compare(const std::filesystem::path& repository,
                     const std::optional<std::filesystem::path>& worktree,
                     const status::WorkingTreeEntry& entry, bool staged);

}  // namespace quorvanta::working_tree::patch
