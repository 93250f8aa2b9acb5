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
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "repository/repository_error.hpp"

namespace quorvanta::history {

struct RepositoryLayout {
  std::filesystem::path path;  // where Git runs
  std::filesystem::path git_directory;
  std::filesystem::path common_directory;
  std::optional<std::filesystem::path> worktree;  // none for a bare repository
};

// A hexadecimal digest of everything above; equal digests mean Git counts
// the lines of every commit whose paths lie in the index's folders the same
// way. Reads again only what changed since the last call: the configuration
// (read once while its files hold, shared with the automatic runs'
// overrides) and the index's folders (indexed_folders.hpp).
std::expected<std::string, repository::RepositoryError> count_attributes_digest(
    const RepositoryLayout& layout);

// The digest, and the folders it covers the work tree's attributes files
// of: the index's folders, sorted ("" for the top). A path in another
// folder may be governed by an attributes file of the work tree that the
// digest does not cover (a folder left in the work tree after `git rm
// --cached`, or one only history holds). No folders for a repository
// without a work tree, where Git reads none.
struct CountKey {
  std::string digest;
  std::shared_ptr<const std::vector<std::string>> indexed_folders;
};
std::expected<CountKey, repository::RepositoryError> count_key(const RepositoryLayout& layout);

}  // namespace quorvanta::history
