#pragma once
// Starting Git's configured merge tool on one conflicted file.

#include <expected>
#include <string>

#include "repository/repository_error.hpp"

namespace quorvanta::working_tree {

// Runs `git mergetool --no-prompt` on the file and waits until the tool ends;
// the run is recorded in the operation log. A file that is not listed as
// conflicted is refused before Git starts.
std::expected<void, repository::RepositoryError> open_merge_tool(const std::string& path,
                                                                 const std::string& file_path);

}  // namespace quorvanta::working_tree
