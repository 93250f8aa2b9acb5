/*
 * Makes one change to the working tree per call, after a chain of checks. Each operation opens the
 * repository, judges the received path as text, joins it to the root, and then compares resolved
 * paths with the resolved root and the Git directories. The resolved paths serve the checks alone:
 * the final system call gets the joined path, so a link in the last place is acted on by its own
 * name. Failed checks come back as refusals with fixed or resolver texts, failed system calls with
 * the text of errno.
 */
#include "working_tree/worktree_entries.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "repository/inspection.hpp"
#include "support/files.hpp"
#include "support/process.hpp"
#include "support/unique_fd.hpp"
#include "working_tree/worktree_entry_paths.hpp"

namespace quorvanta::working_tree::status {
namespace {

namespace fs = std::filesystem;
using repository::RepositoryError;
using repository::RepositorySummary;
using Done = std::expected<void, RepositoryError>;

// Must be called directly after the failing call, before anything else can overwrite errno.
RepositoryError system_failure() { return RepositoryError::refused(support::system_error_text(errno)); }

// The texts of one creating operation.
struct CreationTexts {
  const char* bare;
  // Also the answer when the parent is not a folder or the new name belongs to the repository's
  // internals.
  const char* outside;
  const char* no_parent;
};

constexpr CreationTexts kFileTexts{"files cannot be created in a bare repository",
                                   "file path must stay inside the repository worktree",
                                   "file path has no parent directory"};
constexpr CreationTexts kFolderTexts{"folders cannot be created in a bare repository",
                                     "folder path must stay inside the repository worktree",
                                     "folder path has no parent directory"};
constexpr const char* kOutsideEntryText = "entry path must stay inside the repository worktree";

// The opened repository's working-tree root, or `bare_text` for a bare one.
std::expected<std::pair<RepositorySummary, fs::path>, RepositoryError> open_worktree(
    const std::string& path, const char* bare_text) {
  auto summary = repository::open_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  // A summary without a working-tree path is how a bare repository shows itself here.
  if (!summary->worktree_path) return std::unexpected(RepositoryError::refused(bare_text));
  // Copied before the summary is moved into the pair, since the move may leave its path empty.
  auto root = *summary->worktree_path;
  return std::pair{std::move(*summary), std::move(root)};
}

// Wraps the resolver's error text as a refusal, so callers can pass the error on unchanged.
std::expected<fs::path, RepositoryError> resolved_path(const fs::path& path) {
  auto resolved = entry_paths::canonical(path);
  if (!resolved) return std::unexpected(RepositoryError::refused(std::move(resolved.error())));
  return std::move(*resolved);
}

// The joined path of a new file or folder, once its folder has been found to
// be an existing folder of the working tree outside the Git directories.
std::expected<fs::path, RepositoryError> creation_target(const std::string& path,
                                                         std::string_view entry_path,
                                                         const CreationTexts& texts) {
  auto opened = open_worktree(path, texts.bare);
  if (!opened) return std::unexpected(std::move(opened.error()));
  const auto& [summary, root] = *opened;
  // Judged before the join, because operator/ discards the root when its right side is absolute.
  if (!entry_paths::is_acceptable(entry_path)) return std::unexpected(RepositoryError::refused(texts.outside));
  auto joined = root / fs::path(entry_path);
  const auto location = entry_paths::location_of(joined);
  if (!location) return std::unexpected(RepositoryError::refused(texts.no_parent));
  auto canonical_root = resolved_path(root);
  if (!canonical_root) return std::unexpected(std::move(canonical_root.error()));
  // The parent is resolved, not the target, which is not expected to exist yet.
  auto parent = resolved_path(location->parent);
  if (!parent) return std::unexpected(std::move(parent.error()));
  std::error_code error;
  // The parent is tested with the new name added, so a name that would itself be internal is
  // caught even when its folder is an ordinary one. The is_directory overload with an error code
  // gives false instead of throwing, so a failed lookup is refused as well.
  if (!entry_paths::is_inside(*parent, *canonical_root) || !fs::is_directory(*parent, error) ||
      entry_paths::is_repository_internal(*parent / location->name, summary)) {
    return std::unexpected(RepositoryError::refused(texts.outside));
  }
  return joined;
}

// Unknown is kept apart from Absent so that a failed lookup, for example one without permission,
// is not taken as a free name.
enum class Presence { Present, Absent, Unknown };

// Whether anything, a dangling symbolic link too, has this name.
Presence presence(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) return Presence::Present;
  // Other errors, ENOTDIR among them, count as Unknown.
  return errno == ENOENT ? Presence::Absent : Presence::Unknown;
}

// The canonical folder holding `joined` joined with its last name: the place
// the operation acts on, links in the folder part resolved.
std::expected<fs::path, RepositoryError> acting_place(const fs::path& joined) {
  const auto location = entry_paths::location_of(joined);
  if (!location) return std::unexpected(RepositoryError::refused("entry has no parent directory"));
  auto parent = resolved_path(location->parent);
  if (!parent) return std::unexpected(std::move(parent.error()));
  // The last name is left unresolved. If "dir" links to "sub" under /w, "dir/a" gives /w/sub/a,
  // and if "a" is itself a link, it is judged where it lives and not where it points.
  return *parent / location->name;
}

}  // namespace

// Leaves the check for an existing name to open, so there is no gap between looking and creating.
Done create_worktree_file(const std::string& path, std::string_view file_path) {
  auto target = creation_target(path, file_path, kFileTexts);
  if (!target) return std::unexpected(std::move(target.error()));
  // O_CREAT with O_EXCL fails with EEXIST for any existing name, a dangling link too, and does not
  // follow a link in the last place. The umask reduces the mode 0666.
  support::UniqueFd file(
      ::open(target->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
  if (!file) return std::unexpected(system_failure());
  return {};
}

// mkdir itself reports an existing name, so nothing looks for one beforehand. The umask reduces
// the mode here as well.
Done create_worktree_directory(const std::string& path, std::string_view directory_path) {
  auto target = creation_target(path, directory_path, kFolderTexts);
  if (!target) return std::unexpected(std::move(target.error()));
  if (::mkdir(target->c_str(), 0777) != 0) return std::unexpected(system_failure());
  return {};
}

// Holds both names to the same path rules, because a move could otherwise carry an entry into or
// out of a place that is refused.
Done rename_worktree_entry(const std::string& path, std::string_view old_path,
                           std::string_view new_path) {
  auto opened = open_worktree(path, "entries cannot be renamed in a bare repository");
  if (!opened) return std::unexpected(std::move(opened.error()));
  const auto& [summary, root] = *opened;
  if (!entry_paths::is_acceptable(old_path) || !entry_paths::is_acceptable(new_path)) {
    return std::unexpected(RepositoryError::refused(kOutsideEntryText));
  }
  const auto old_joined = root / fs::path(old_path);
  const auto new_joined = root / fs::path(new_path);
  auto canonical_root = resolved_path(root);
  if (!canonical_root) return std::unexpected(std::move(canonical_root.error()));
  auto old_place = acting_place(old_joined);
  if (!old_place) return std::unexpected(std::move(old_place.error()));
  auto new_place = acting_place(new_joined);
  if (!new_place) return std::unexpected(std::move(new_place.error()));

  // The inside test looks at the folder holding each name, so a link whose target lies elsewhere
  // can still be moved as a link. The old name must be known to exist and the new one known to be
  // free; Unknown on either side refuses the move.
  const bool movable = entry_paths::is_inside(old_place->parent_path(), *canonical_root) &&
                       entry_paths::is_inside(new_place->parent_path(), *canonical_root) &&
                       !entry_paths::is_repository_internal(*old_place, summary) &&
                       !entry_paths::is_repository_internal(*new_place, summary) &&
                       presence(old_joined) == Presence::Present &&
                       presence(new_joined) == Presence::Absent;
  if (!movable) return std::unexpected(RepositoryError::refused("cannot rename the selected entry"));
  // A nonzero result is reported through errno, so no other call may come between the two.
  if (support::files::rename_without_replacing(old_joined, new_joined) != 0) {
    return std::unexpected(system_failure());
  }
  return {};
}

// Unlike a rename, this resolves the entry itself as well, so a link is judged both by its target
// and by the place it lives in.
Done delete_worktree_entry(const std::string& path, std::string_view entry_path,
                           bool is_directory) {
  auto opened = open_worktree(path, "entries cannot be deleted in a bare repository");
  if (!opened) return std::unexpected(std::move(opened.error()));
  const auto& [summary, root] = *opened;
  if (!entry_paths::is_acceptable(entry_path)) return std::unexpected(RepositoryError::refused(kOutsideEntryText));
  const auto joined = root / fs::path(entry_path);
  auto canonical_root = resolved_path(root);
  if (!canonical_root) return std::unexpected(std::move(canonical_root.error()));
  // Follows a link in the last place, so a link that leads out of the working tree is refused
  // below.
  auto entry = resolved_path(joined);
  if (!entry) return std::unexpected(std::move(entry.error()));

  const auto refused = [] { return std::unexpected(RepositoryError::refused("cannot delete the selected entry")); };
  if (!entry_paths::is_inside(*entry, *canonical_root) ||
      entry_paths::is_repository_internal(*entry, summary)) {
    return refused();
  }
  // A link kept inside a Git directory may point back into the working tree:
  // where the name itself lives decides as well.
  if (auto place = acting_place(joined);
      !place || entry_paths::is_repository_internal(*place, summary)) {
    return refused();
  }
  std::error_code error;
  // The kind is that of the resolved target. When the lookup fails the type is neither a folder
  // nor a regular file, which ends in the refusal at the bottom.
  const auto kind = fs::status(*entry, error).type();
  if (is_directory && kind == fs::file_type::directory) {
    // rmdir removes empty folders only, so a folder with contents fails here and keeps them. It
    // does not follow a link in the last place: a link to a folder fails with ENOTDIR.
    if (::rmdir(joined.c_str()) != 0) return std::unexpected(system_failure());
    return {};
  }
  if (!is_directory && kind == fs::file_type::regular) {
    // Given a link to a regular file, unlink removes the link and leaves the target.
    if (::unlink(joined.c_str()) != 0) return std::unexpected(system_failure());
    return {};
  }
  // Reached when `is_directory` disagrees with what is on disk, and for other kinds such as a FIFO
  // or a socket.
  return refused();
}

}  // namespace quorvanta::working_tree::status
