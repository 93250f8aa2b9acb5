#pragma once
// What, besides the commit itself, decides how Git counts a commit's lines:
// the diff and core configuration, the attributes files Git reads (the
// work tree's `.gitattributes` files in every indexed folder, tracked or not,
// or the index's where the work tree has none, `info/attributes`, the user's
// and the system's attributes files), what rewrites a commit's parents (the
// shallow list, grafts, replace references) and the environment that
// redirects them. Kept line counts are filed under a
// digest of all of it, so a changed `.gitattributes` or a new global
// attributes file makes every earlier count unknown again.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "repository/repository_error.hpp"

namespace quorvanta::history {

struct RepositoryLayout {
  std::filesystem::path path;  // where Git runs
  std::filesystem::path git_directory;
  std::filesystem::path common_directory;
  std::optional<std::filesystem::path> worktree;  // none for a bare repository
};

// A hexadecimal digest of everything above; equal digests mean Git counts
// every commit's lines the same way. Reads again only what changed since the
// last call: the configuration (read once while its files hold, shared with
// the automatic runs' overrides) and the index's folders (indexed_folders.hpp).
std::expected<std::string, repository::RepositoryError> count_attributes_digest(
    const RepositoryLayout& layout);

}  // namespace quorvanta::history
