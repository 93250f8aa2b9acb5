#pragma once
// Adding one path of the working tree to the ignore file at the worktree root,
// as an anchored pattern that matches exactly that path.

#include <expected>
#include <string>
#include <string_view>

#include "repository/repository_error.hpp"

namespace quorvanta::working_tree {

// "/" and the path with "*", "?", "[" and "\" escaped, and a final space
// escaped, so the line matches just this path from the worktree root.
std::string gitignore_pattern_for_path(std::string_view path);

// Appends the pattern of `file_path` (a changed or ignored path, or a folder
// above one) to <worktree>/.gitignore unless an identical line is there. The
// file is rewritten through a temporary sibling and a rename.
std::expected<void, repository::RepositoryError> add_path_to_gitignore(const std::string& path,
                                                                       const std::string& file_path);

}  // namespace quorvanta::working_tree
