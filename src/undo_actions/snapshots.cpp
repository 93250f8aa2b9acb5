/*
 * Captures the state of paths and later works out the changes that lead back to it. The result of
 * snapshot_files, taken before an action, is handed to file_changes_from_snapshots after it, which
 * reads the captured sides again and keeps those that differ. Two levels of absence matter
 * throughout: an unset side was not asked for, while a captured side holding no blob means that
 * nothing was there. read_index_blob stands apart and asks Git about a single path.
 */
#include "undo_actions/snapshots.hpp"

#include <utility>

#include "git_command/git_command.hpp"
#include "support/utf8.hpp"
#include "undo_actions/git_paths.hpp"
#include "undo_actions/index/read_index_blobs.hpp"
#include "undo_actions/worktree_files.hpp"

namespace quorvanta::undo_actions {
namespace {

using repository::RepositoryError;

// The change that brings `current` back to `captured`, when they differ.
std::optional<BlobChange> change_back(std::optional<BlobSnapshot> current,
                                      std::optional<BlobSnapshot> captured) {
  // Two absent blobs are equal too, so a path that was missing before and is missing now gives no
  // change. A file created since then gives a change from its blob to nothing.
  if (current == captured) return std::nullopt;
  return BlobChange{std::move(current), std::move(captured)};
}

// Copies the blob and leaves the map as it is, so a path listed twice gets the same answer both
// times.
std::optional<BlobSnapshot> take(std::unordered_map<std::string, BlobSnapshot>& blobs,
                                 const std::string& path) {
  const auto found = blobs.find(path);
  if (found == blobs.end()) return std::nullopt;
  return found->second;
}

// The first field of the text separated by Unicode white space.
std::string_view first_field(std::string_view text) {
  // Trimming first keeps leading white space from producing an empty field; an empty result
  // therefore means the text was blank.
  text = support::utf8::trim(text);
  for (std::size_t offset = 0; offset < text.size();) {
    const auto decoded = support::utf8::decode_at(text, offset);
    if (support::utf8::is_whitespace(decoded.code_point)) return text.substr(0, offset);
    offset += decoded.length;
  }
  return text;
}

}  // namespace

// Needs two commands: `ls-files -s` supplies the mode and `show` the contents.
std::expected<std::optional<BlobSnapshot>, RepositoryError> read_index_blob(
    const std::filesystem::path& repository, std::string_view path) {
  if (auto checked = check_worktree_path(path); !checked) return std::unexpected(checked.error());
  auto listing = git_command::output_with_env(
      repository, {"ls-files", "-s", "--", detail::literal_pathspec(path)}, {});
  if (!listing) return std::unexpected(std::move(listing.error()));
  if (!listing->status.success()) {
    return std::unexpected(RepositoryError::git_failed(
        git_command::combined_output_bytes(listing->stdout_bytes, listing->stderr_bytes)));
  }
  const auto text = support::utf8::decode_lossy(listing->stdout_bytes);
  // Each line of the listing starts with the mode, such as "100644"; empty output means the index
  // has no entry for the path.
  const auto mode = first_field(text);
  if (mode.empty()) return std::nullopt;

  // ":0:" names stage 0 explicitly, so a path such as "1:x" is never read as a stage.
  auto blob = git_command::output_with_env(repository, {"show", ":0:" + std::string(path)}, {});
  if (!blob) return std::unexpected(std::move(blob.error()));
  // A path with only conflict stages still has a listing and gets past the mode check, but has no
  // stage 0 to show, so it ends here as absent.
  if (!blob->status.success()) return std::nullopt;
  return BlobSnapshot{std::move(blob->stdout_bytes), std::string(mode)};
}

std::expected<std::vector<FileSnapshot>, RepositoryError> snapshot_files(
    const std::filesystem::path& repository, const std::optional<std::filesystem::path>& worktree,
    const std::vector<std::string>& paths, bool capture_worktree, bool capture_index,
    const index::KnownEntries& known_index) {
  // Checks the whole list before reading, so a bad path is refused whichever sides are asked for.
  for (const auto& path : paths) {
    if (auto checked = check_worktree_path(path); !checked) return std::unexpected(checked.error());
  }
  // One call reads the blobs for all paths; an empty list stands in when the index is not wanted.
  auto index_blobs = index::read_index_blobs(
      repository, capture_index ? paths : std::vector<std::string>{}, known_index);
  if (!index_blobs) return std::unexpected(std::move(index_blobs.error()));
  std::vector<FileSnapshot> snapshots;
  snapshots.reserve(paths.size());
  for (const auto& path : paths) {
    FileSnapshot snapshot{path, std::nullopt, std::nullopt};
    if (capture_worktree) {
      auto file = read_worktree_blob(worktree, path);
      if (!file) return std::unexpected(std::move(file.error()));
      snapshot.worktree = CapturedBlob{std::move(*file)};
    }
    // The wrapper is set even when no entry was found, which later tells "was absent" from "not
    // captured".
    if (capture_index) snapshot.index = CapturedBlob{take(*index_blobs, path)};
    snapshots.push_back(std::move(snapshot));
  }
  return snapshots;
}

std::expected<std::vector<FileChange>, RepositoryError> file_changes_from_snapshots(
    const std::filesystem::path& repository, const std::optional<std::filesystem::path>& worktree,
    std::vector<FileSnapshot> snapshots) {
  std::vector<std::string> index_paths;
  for (const auto& snapshot : snapshots) {
    if (snapshot.index) index_paths.push_back(snapshot.path);
  }
  // Passes no known entries, since those read before the action may no longer hold.
  auto index_blobs = index::read_index_blobs(repository, index_paths);
  if (!index_blobs) return std::unexpected(std::move(index_blobs.error()));

  std::vector<FileChange> changes;
  for (auto& snapshot : snapshots) {
    FileChange change{snapshot.path, std::nullopt, std::nullopt};
    if (snapshot.worktree) {
      auto current = read_worktree_blob(worktree, snapshot.path);
      if (!current) return std::unexpected(std::move(current.error()));
      // The change runs from now to then: captured "a" and current "b" give a change from "b" to
      // "a".
      change.worktree = change_back(std::move(*current), std::move(snapshot.worktree->blob));
    }
    if (snapshot.index) {
      change.index =
          change_back(take(*index_blobs, snapshot.path), std::move(snapshot.index->blob));
    }
    if (change.worktree || change.index) changes.push_back(std::move(change));
  }
  return changes;
}

}  // namespace quorvanta::undo_actions
