#pragma once
// The working-tree file behind a file path from the interface, and its text
// read and written as a line list.
//
// A file path must be a plain relative path inside the working tree: not
// empty or absolute, no ".", ".." or Git-directory component. Symbolic links
// on the way are followed, but where they lead must stay inside the working
// tree and outside its Git directory. A write goes to a temporary sibling
// with the file's mode that is then renamed over the file, so a failed write
// leaves the old file whole.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "repository/repository_error.hpp"
#include "working_tree/line_list.hpp"

namespace quorvanta::working_tree::patch {

struct WorktreeFile {
  std::filesystem::path location;  // absolute, links resolved
  std::string relative;            // `location` relative to the working tree, "/"-separated
};

std::expected<WorktreeFile, RepositoryError> worktree_file(const std::filesystem::path& worktree,
                                                           std::string_view file_path);

// Read failures, a missing file included, give "could not read working-tree
// file: " and the system's description.
std::expected<LineList, RepositoryError> read_worktree_text(const std::filesystem::path& location);

// Write failures give "could not write working-tree file: " and the system's
// description; the file is then as it was.
std::expected<void, RepositoryError> write_worktree_text(const std::filesystem::path& location,
                                                         const LineList& lines);

}  // namespace quorvanta::working_tree::patch
