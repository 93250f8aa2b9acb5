#pragma once
// The populated submodules Git runs a child inside when it looks at a working
// tree (status, and diff's check for modified content): every gitlink of the
// index, named in .gitmodules or not, whose working-tree folder holds a
// `.git` folder or a `.git` file naming an existing folder.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "repository/repository_error.hpp"

namespace quorvanta::git_command {

// The Git directory of `work_tree`: its `.git` folder, or the folder its
// `.git` file's `gitdir:` line names (relative to the work tree). Nothing when
// neither leads to an existing folder.
std::optional<std::filesystem::path> git_directory_of(const std::filesystem::path& work_tree);

// The paths (as the index writes them) of the populated submodules of
// `repository`, from `git ls-files --stage -z`. The monitor is off for the
// listing, so reading the index starts no program of the repository's.
std::expected<std::vector<std::string>, repository::RepositoryError> populated_submodules(
    const std::filesystem::path& repository);

}  // namespace quorvanta::git_command
