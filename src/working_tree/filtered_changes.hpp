#pragma once
// Whether moving the working tree between two commits writes a file through
// a filter. The program's own runs run no filter (git_command/
// automatic_settings.hpp), so a move of its own that writes such a file
// would leave it other than Git with the filter leaves it: that move is the
// user's to make.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "repository/repository_error.hpp"

namespace quorvanta::working_tree {

// The first path (in Git's order) that differs between commits `from` and
// `to` and whose `filter` attribute names a driver with a smudge or process
// program in the configuration; a changed `.gitattributes` counts as such a
// path, since it may give one. None, without a Git run, when no driver names
// such a program. `from` and `to` are object ids or full reference names;
// one that begins with "-" is refused.
std::expected<std::optional<std::string>, repository::RepositoryError> filtered_path_between(
    const std::filesystem::path& repository, std::string_view from, std::string_view to);

}  // namespace quorvanta::working_tree
