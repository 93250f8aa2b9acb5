#pragma once
// Shared pieces of the in-process libgit2 readers (references, changed files,
// working-tree status, history): owning handles for every libgit2 object they
// touch, and the repository checks several of them make before they answer.
//
// Every reader must answer exactly as the Git command line would, or refuse
// with a reason so that its caller asks the command line instead. Refusals
// and library failures both travel as the Git-failure RepositoryError.

#include <git2.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "read_only_git/library.hpp"
#include "repository/repository_error.hpp"

namespace quorvanta::git_library {

using repository::RepositoryError;
using read_only_git::library::Deleter;

// Opening a repository initialises libgit2 once for the process
// (read_only_git::library::open_repository); every handle frees itself.
using read_only_git::library::Blob;
using read_only_git::library::Commit;
using read_only_git::library::Config;
using read_only_git::library::ConfigEntry;
using read_only_git::library::Index;
using read_only_git::library::Object;
using read_only_git::library::Reference;
using read_only_git::library::ReferenceIterator;
using read_only_git::library::Repository;
using read_only_git::library::Tree;
using ConfigIterator = std::unique_ptr<git_config_iterator, Deleter<git_config_iterator_free>>;
using Revwalk = std::unique_ptr<git_revwalk, Deleter<git_revwalk_free>>;
using Diff = std::unique_ptr<git_diff, Deleter<git_diff_free>>;
using Patch = std::unique_ptr<git_patch, Deleter<git_patch_free>>;
using StatusList = std::unique_ptr<git_status_list, Deleter<git_status_list_free>>;
using Note = std::unique_ptr<git_note, Deleter<git_note_free>>;
using Tag = std::unique_ptr<git_tag, Deleter<git_tag_free>>;

// The Git-failure error with a refusal's text, or with the message libgit2
// left for a failed call.
RepositoryError refusal(std::string reason);
RepositoryError library_failure(int code);

template <typename T>
using Result = std::expected<T, RepositoryError>;

// The environment check every reader makes first, then the repository at or
// above the path (no ceiling directories).
Result<Repository> open_for_reading(const std::filesystem::path& path);

// The repository's configuration over all levels, as a read-only snapshot.
Result<Config> configuration(git_repository* repository);

// Calls `visit` with every configuration entry name (lower-case section and
// key, as libgit2 lists them); stops at the first refusal it returns.
Result<void> for_each_config_name(git_config* config,
                                  const std::function<Result<void>(std::string_view)>& visit);

// `extensions.objectformat` absent or exactly "sha1"; otherwise `reason`.
Result<void> require_sha1(git_config* config, std::string_view reason);

// True when at least one reference matches refs/replace/*.
Result<bool> has_replacement_references(git_repository* repository);

// Whether reading the entry's metadata (following links) succeeds.
bool entry_exists(const std::filesystem::path& path);

std::filesystem::path git_directory(git_repository* repository);
std::filesystem::path common_directory(git_repository* repository);
std::optional<std::filesystem::path> worktree_directory(git_repository* repository);

// Whether a global attributes file is there: git/attributes under
// XDG_CONFIG_HOME when it is set; under $HOME/.config when XDG_CONFIG_HOME is
// unset or empty (Git ignores an empty one); under $USERPROFILE/.config when
// HOME is unset too.
bool global_attributes_file_exists();

// The directories above a "/"-separated path, nearest first, ending with ""
// (the root).
template <typename Visit>
void for_each_ancestor(std::string_view path, Visit&& visit) {
  for (auto slash = path.rfind('/'); slash != std::string_view::npos; slash = path.rfind('/')) {
    path = path.substr(0, slash);
    if (!visit(path)) return;
  }
  visit(std::string_view{});
}

std::string hex(const git_oid& id);

}  // namespace quorvanta::git_library
