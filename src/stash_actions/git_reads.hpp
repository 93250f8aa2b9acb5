#pragma once
// Git reads whose output is data. Only standard output is read, and only
// after a zero exit: a warning Git prints on success (an ambiguous "stash"
// branch, a trace line) never becomes part of a list. Standard error stays in
// the failure text.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "repository/repository_error.hpp"

namespace quorvanta::stash_actions::detail {

using repository::RepositoryError;

// Standard output, normalised as the runner's text (blank lines and trailing
// white space dropped, the whole trimmed).
std::expected<std::string, RepositoryError> read_output(const std::filesystem::path& repository,
                                                        const std::vector<std::string>& arguments);

// The NUL-separated items of a `-z` listing, empty ones skipped.
std::vector<std::string> split_nul(std::string_view bytes);

// The paths of one or more `-z` listings, run in order: each path once, at its
// first place.
std::expected<std::vector<std::string>, RepositoryError> read_paths(
    const std::filesystem::path& repository, const std::vector<std::vector<std::string>>& listings);

// The paths without those that are directories in the working tree
// (submodules, nested repositories): Git does not stash their contents and no
// file snapshot can hold them.
std::vector<std::string> without_directories(const std::filesystem::path& worktree,
                                             std::vector<std::string> paths);

// The text as lines, a carriage return before each line feed removed.
std::vector<std::string_view> split_lines(std::string_view text);

}  // namespace quorvanta::stash_actions::detail
