#pragma once
// What a patch read on automatic work lacks. Such reads run neither the
// programs a repository's own configuration names nor any filter, so a file
// whose diff driver converts it to text is shown as stored, and a
// working-tree file a filter would clean is compared as it lies on disk
// (a Git LFS file is judged by its pointer instead: working_tree/lfs_files.hpp).
// The patch then says so.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quorvanta::commit_details::patch {

inline constexpr std::string_view kShownWithoutTextconv =
    "Shown without textconv: this repository names its own program to turn this file into "
    "text for diffs, which is not run on automatic reads.";
inline constexpr std::string_view kComparedWithoutCleanFilter =
    "Compared without the clean filter: a filter program is named for this file, and no filter "
    "runs on automatic reads.";

inline constexpr std::string_view kNoLineActionsWithoutCleanFilter =
    "Lines and hunks of this file cannot be staged or discarded one by one: a filter program is "
    "named for it, and no filter runs on automatic reads.";

// Which side of the diff Git converts.
enum class ComparedSides { Stored, WithWorkingTree };

// The notes for a patch of `paths` (the new path, then the old one of a
// rename); none, without a Git run, when the repository names no such program.
std::vector<std::string> skipped_program_notes(const std::filesystem::path& repository,
                                               const std::vector<std::string_view>& paths,
                                               ComparedSides sides);

// The paths among `paths` whose working-tree file Git would clean with a
// filter, which automatic reads do not run: they are compared as they lie on
// disk. None, without a Git run, when no filter names a clean program.
std::vector<std::string> paths_without_clean_filter(const std::filesystem::path& repository,
                                                    const std::vector<std::string_view>& paths);

}  // namespace quorvanta::commit_details::patch
