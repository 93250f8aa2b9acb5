#pragma once
// The path checks shared by the worktree entry operations.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "repository/records.hpp"

namespace quorvanta::working_tree::entry_paths {

// An entry path the interface may name: not blank after trimming white space,
// not absolute, no NUL, line feed or carriage return, no ".." piece, and a
// first real component (empty and "." pieces skipped) other than ".git" in
// any capitalisation.
bool is_acceptable(std::string_view entry_path);

// Where an operation on a joined path acts: the folder that holds it and the
// last name in it, empty and "." components ignored. None for a path that has
// no parent.
struct Location {
  std::filesystem::path parent;
  std::filesystem::path name;
};
std::optional<Location> location_of(const std::filesystem::path& joined);

// The path with every link, "." and ".." resolved; fails with the system's
// text, for example when the path does not exist.
std::expected<std::filesystem::path, std::string> canonical(const std::filesystem::path& path);

// True when `root`'s components are a prefix of `path`'s (the root itself
// counts as inside). Both are compared as written.
bool is_inside(const std::filesystem::path& path, const std::filesystem::path& root);

// True when the path is, or is inside, the repository's Git directory or its
// common Git directory.
bool is_repository_internal(const std::filesystem::path& path,
                            const repository::RepositorySummary& summary);

}  // namespace quorvanta::working_tree::entry_paths
