#pragma once
// The code editors and IDEs installed on this machine, and opening a
// repository's working tree in the one the user chose.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "repository/repository_error.hpp"
#include "support/json.hpp"

namespace quorvanta::desktop {

struct IdeApplication {
  std::string name;
  // Where the program was found: the PATH directory as spelled there, joined
  // with the program name.
  std::string path;
  // Other names the user configured for this same program.
  std::vector<std::string> aliases;

  friend bool operator==(const IdeApplication&, const IdeApplication&) = default;
};

// `aliases` is written only when it is not empty.
void to_json(Json& json, const IdeApplication& application);

// Looks each program of the IDE table up on PATH (read afresh); a program
// found through several directories is listed once, through the first. The
// list is in byte order of the paths.
std::vector<IdeApplication> installed_ide_applications();

// Turns a configured program path into a file, or nothing.
using ProgramResolver = std::function<std::optional<std::filesystem::path>(std::string_view)>;

// The discovery, where a configured program path that is the same file as
// exactly one discovered program becomes an alias of it (as received,
// untrimmed).
std::vector<IdeApplication> list_installed_ide_applications(
    const std::optional<std::string>& configured_path, const ProgramResolver& resolve);

// The working tree of the repository at a path: the repository's error, or
// none for a repository without one.
using WorktreeLookup =
    std::function<std::expected<std::optional<std::filesystem::path>, repository::RepositoryError>(
        const std::string&)>;

// Starts the program named by the trimmed `ide_path` (the whole text is one
// program name, looked up on PATH when it has no "/") with the working tree
// as its only argument.
std::expected<void, repository::RepositoryError> open_repository_in_ide(
    const std::string& path, std::string_view ide_path, const WorktreeLookup& worktree_of);

}  // namespace quorvanta::desktop
