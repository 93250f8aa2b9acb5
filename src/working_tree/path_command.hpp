#pragma once
// One logged Git command over an explicit list of paths from the working tree.
//
// Every path reaches Git after "--" as ":(literal)" followed by the path, so a
// name such as "-f", ":!x" or "[ab]" means just that file. A selection too
// long for one command line goes to Git on standard input instead
// (--pathspec-from-file=- --pathspec-file-nul), still as literal pathspecs.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "repository/repository_error.hpp"

namespace quorvanta::working_tree::git {

// Selections whose pathspecs together exceed this many bytes use standard input.
inline constexpr std::size_t kCommandLinePathspecBytes = 128 * 1024;

// ":(literal)" followed by the path.
std::string literal_pathspec(std::string_view path);

// The argument list Git receives after "-C <repository>", which is also the
// command recorded in the operation log.
std::vector<std::string> path_command_arguments(const std::vector<std::string>& args,
                                                const std::vector<std::string>& paths);

// Runs `git -C <repository> <args> -- :(literal)<path>...` to its end, records
// it in the operation log (failures too, not when Git cannot start) and
// answers GitFailed with Git's combined output on a non-zero exit.
std::expected<void, repository::RepositoryError> run_path_command(
    const std::filesystem::path& repository, const std::vector<std::string>& args,
    const std::vector<std::string>& paths);

}  // namespace quorvanta::working_tree::git
