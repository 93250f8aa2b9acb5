#pragma once
// Git LFS files as the program's own reads see them. No filter runs there
// (git_command/automatic_settings.hpp), so Git compares a Git LFS file's
// working-tree content with the pointer the index holds and sees a change
// wherever it looks at the content. These functions judge such files as Git
// with Git LFS does, from the pointer format alone: a tracked file is
// unchanged when its content's SHA-256 and size are the pointer's, and its
// working-tree diff is the diff of the two pointers. A user's action runs Git
// LFS itself, so nothing here applies to it.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "repository/repository_error.hpp"
#include "working_tree/status_entry.hpp"

namespace quorvanta::working_tree::lfs {

using repository::RepositoryError;

// The filter driver `git lfs install` sets up and `git lfs track` names.
inline constexpr std::string_view kDriver = "lfs";

// Whether reads of `repository` on this thread leave Git LFS's filter out:
// the program's own work, with a driver `lfs` that names a program.
bool judged_by_pointer(const std::filesystem::path& repository);

// Of `paths`, those whose `filter` attribute is Git LFS's driver.
std::expected<std::vector<std::string>, RepositoryError> lfs_attributed(
    const std::filesystem::path& repository, const std::vector<std::string>& paths);

// A tracked Git LFS file: the stage-0 index entry holds a pointer.
struct TrackedFile {
  std::string object_id;
  std::string pointer;
};
using TrackedFiles = std::map<std::string, TrackedFile, std::less<>>;

// Of `paths`, the tracked Git LFS files: the attribute names Git LFS's
// driver and the index's blob is a pointer.
std::expected<TrackedFiles, RepositoryError> tracked_lfs_files(const std::filesystem::path& repository,
                                                               const std::vector<std::string>& paths);

// Corrects status `entries` read without filters where Git LFS's clean
// would have run: a tracked file whose content matches its pointer has no
// unstaged change (and no entry when nothing else changed), a changed one
// counts the lines its pointer changes, and an untracked one the lines of
// its pointer. Answers the paths it judged. Nothing, without a Git run,
// unless judged_by_pointer.
std::expected<std::vector<std::string>, RepositoryError> judge_status_entries(
    const std::filesystem::path& repository, const std::optional<std::filesystem::path>& worktree,
    std::vector<status::WorkingTreeEntry>& entries);

// The working-tree side of a Git LFS file's diff: the index's pointer and the
// pointer of its working-tree file.
struct PointerSides {
  std::optional<std::string> old_pointer;  // none for an untracked file
  std::string new_pointer;
};
// None when `entry` (compared with the working tree) is no Git LFS file, its
// working-tree file is gone or it is not judged_by_pointer.
std::expected<std::optional<PointerSides>, RepositoryError> pointer_sides(
    const std::filesystem::path& repository, const std::optional<std::filesystem::path>& worktree,
    const status::WorkingTreeEntry& entry);

// The diff Git with Git LFS writes for `sides`, from `git_diff` (the diff Git
// wrote without the filter, whose header lines and abbreviation it keeps)
// and the lines of context asked for.
std::string pointer_patch(std::string_view git_diff, const PointerSides& sides, std::uint32_t context);

}  // namespace quorvanta::working_tree::lfs
