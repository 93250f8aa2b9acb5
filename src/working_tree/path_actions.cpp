/*
 * Stages, unstages and untracks paths, with an undo entry for what changes in the index. Each
 * action opens the repository together with one status read and uses that read for its checks, for
 * the choice of paths and for the index entries already known. The Git command then runs inside
 * with_index_undo, which takes the snapshot before it and records the entry after it. Selections
 * reach Git as literal pathspecs, so characters such as "*" in a file name are not patterns;
 * staging everything passes "." instead.
 */
#include "working_tree/path_actions.hpp"

#include <unordered_set>

#include "git_command/git_command.hpp"
#include "repository/index_lock_retry.hpp"
#include "support/argument_text.hpp"
#include "tool_compatibility/version_gate.hpp"
#include "undo_actions/recorders.hpp"
#include "undo_actions/snapshots.hpp"
#include "undo_actions/worktree_files.hpp"
#include "working_tree/conflict_blocks.hpp"
#include "working_tree/path_command.hpp"
#include "working_tree/status.hpp"
#include "working_tree/writable_repository.hpp"

namespace quorvanta::working_tree {
namespace {

using status::WorkingTreeEntry;
using PathSet = std::unordered_set<std::string_view>;

constexpr std::string_view kUntrackDetail =
    "Validated tracked paths and removed them from the index without deleting working files.";

// A refusal of this program's own, before Git is asked.
std::expected<void, RepositoryError> failed(std::string text) {
  return std::unexpected(RepositoryError::refused(std::move(text)));
}

// True when `path` equals a selected path or begins with one followed by "/".
bool lies_below(std::string_view path, const PathSet& selected) {
  // Looks up the path and then each directory above it, so "a/b/c.txt" is tried as "a/b/c.txt",
  // "a/b" and "a". The cost grows with the depth of the path and not with the size of the
  // selection, and "ab/x" does not match a selected "a". An entry written "a/" does match "a",
  // because cutting at its slash leaves "a".
  for (;;) {
    if (selected.contains(path)) return true;
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return false;
    path = path.substr(0, slash);
  }
}

// The selection must hold plain relative paths; a directory may end with "/".
std::expected<void, RepositoryError> check_selected_path(std::string_view path) {
  // Long path lists go to Git separated by NUL, where a NUL inside one path would turn it into
  // two.
  if (auto refusal = support::argument_text::nul_inside(path, "file paths")) {
    return failed(std::move(*refusal));
  }
  auto plain = path;
  // One closing slash is removed for this check only; the selection keeps its spelling. A lone "/"
  // is left whole so that it is judged as it stands and not as an empty path.
  if (plain.size() > 1 && plain.ends_with('/')) plain.remove_suffix(1);
  if (auto checked = undo_actions::check_worktree_path(plain); !checked) {
    return failed("path is not a plain relative path inside the working tree: " + std::string(path));
  }
  return {};
}

std::expected<void, RepositoryError> run_with_index_lock_retry(const std::filesystem::path& repository,
                                                               const std::vector<std::string>& args,
                                                               const Selection& paths) {
  // Git takes index.lock before it changes the index, so a try that failed on the lock left the
  // index as it was and can be repeated with the same arguments.
  return repository::retry_transient_index_lock(
      [&] { return git::run_path_command(repository, args, paths); });
}

// What the opening's status read said of the index for `paths`.
undo_actions::index::KnownEntries known_index_entries(const status::IndexSides& sides,
                                                      const Selection& paths) {
  undo_actions::index::KnownEntries known;
  for (const auto& path : paths) {
    const auto found = sides.find(path);
    // Absent from the status read and absent from the index are kept apart. A path the read did
    // not name gets no entry in the result, while a path it named without an index side gets a
    // default one.
    if (found == sides.end()) continue;
    auto& entry = known[path];
    if (found->second) entry = {found->second->mode, found->second->object_id, path};
  }
  return known;
}

// Snapshots the index side of `paths`, runs the action and records the undo
// entry. The index entries the opening's status read named are taken from it,
// so only their blobs are read before the action.
template <typename Action>
std::expected<void, RepositoryError> with_index_undo(const OpenedWithStatus& opened,
                                                     const Selection& paths, std::string_view label,
                                                     Action&& action) {
  const auto& place = opened.place;
  // The snapshot has to come first, because the action replaces the index entries it saves, and
  // the undo entry covers no paths beyond these. A failed snapshot stops the action, and a failed
  // action records nothing. If only the recording fails, its error is returned although the action
  // has already taken effect.
  auto before = undo_actions::snapshot_files(place.path, place.worktree_path, paths, false, true,
                                             known_index_entries(opened.index, paths));
  if (!before) return std::unexpected(std::move(before.error()));
  if (auto done = action(); !done) return done;
  return undo_actions::record_file_changes(place.path, place.worktree_path, label,
                                           std::move(*before));
}

// The tracked files below the selection, in Git's order; the selection goes
// to `ls-files` in batches that each fit on one command line.
std::expected<Selection, RepositoryError> tracked_paths_below(const std::filesystem::path& repository,
                                                               const Selection& selected) {
  const PathSet selected_set(selected.begin(), selected.end());
  Selection tracked;
  std::size_t next = 0;
  while (next < selected.size()) {
    std::vector<std::string> arguments{"ls-files", "--cached", "-z", "--"};
    std::size_t bytes = 0;
    // The size is tested before a path is added, so a batch can exceed the limit by its last path,
    // and "bytes == 0" lets a single oversized path through so that the outer loop moves on. With
    // a limit of 100, paths of 60 bytes count 76 each: the second brings the sum to 152, and the
    // third starts a new batch.
    while (next < selected.size() && (bytes == 0 || bytes < git::kCommandLinePathspecBytes)) {
      bytes += selected[next].size() + 16;
      arguments.push_back(git::literal_pathspec(selected[next++]));
    }
    auto output = git_command::checked_output_with_env(repository, arguments, {});
    if (!output) return std::unexpected(std::move(output.error()));
    const std::string_view listing = output->stdout_bytes;
    // With -z every record ends in NUL, so a listing without a closing NUL was cut short. The loop
    // below relies on this check: without a NUL to find, end + 1 would wrap to 0, nothing would be
    // removed from rest and the loop would not end.
    if (!listing.empty() && listing.back() != '\0') {
      return std::unexpected(
          RepositoryError::git_failed("Git returned an incomplete tracked-path list"));
    }
    for (std::string_view rest = listing; !rest.empty();) {
      const auto end = rest.find('\0');
      const auto record = rest.substr(0, end);
      rest.remove_prefix(end + 1);
      if (record.empty()) continue;
      // These paths are later removed from the index, so one that the selection does not cover
      // stops the action.
      if (!lies_below(record, selected_set)) {
        return std::unexpected(
            RepositoryError::git_failed("Git returned a tracked path outside the selection"));
      }
      tracked.emplace_back(record);
    }
  }
  return tracked;
}

}  // namespace

std::expected<Selection, RepositoryError> validate_selected_paths(
    const std::vector<WorkingTreeEntry>& entries, const Selection& selection, bool skip_unknown) {
  if (selection.empty()) return std::unexpected(RepositoryError::refused("no files were selected"));
  // The form of every path is checked before any is looked up, so a malformed path is refused even
  // when unknown ones are skipped.
  for (const auto& path : selection) {
    if (auto checked = check_selected_path(path); !checked) return std::unexpected(checked.error());
  }
  // A changed file makes each directory above it selectable: "a/b/c.txt" adds itself, "a" and
  // "a/b". The set holds views into the entries, which must stay unchanged while it is in use.
  PathSet known;
  for (const auto& entry : entries) {
    std::string_view path = entry.path;
    known.insert(path);
    for (auto slash = path.find('/'); slash != std::string_view::npos;
         slash = path.find('/', slash + 1)) {
      known.insert(path.substr(0, slash));
    }
  }
  Selection validated;
  PathSet taken;
  for (const auto& path : selection) {
    if (!known.contains(path)) {
      // Skipping can leave the result empty although the selection was not, so callers that pass
      // true have to test for that before they run Git.
      if (skip_unknown) continue;
      return std::unexpected(
          RepositoryError::refused("selected file is no longer changed: " + path));
    }
    if (taken.insert(path).second) validated.push_back(path);
  }
  return validated;
}

// Adding a conflicted file tells Git that the conflict is resolved, so markers left in it would go
// on into the next commit. The first file that still has them ends the search and is named in the
// refusal.
std::expected<void, RepositoryError> reject_unresolved_conflict_markers(
    const repository::RepositoryPlace& place, const std::vector<WorkingTreeEntry>& entries,
    const std::optional<Selection>& selected) {
  if (!place.worktree_path) return failed("repository has no working tree");
  const PathSet scope = selected ? PathSet(selected->begin(), selected->end()) : PathSet{};
  for (const auto& entry : entries) {
    if (!entry.conflicted || (selected && !lies_below(entry.path, scope))) continue;
    auto markers = conflict::has_conflict_markers(*place.worktree_path, entry.path);
    if (!markers) return std::unexpected(std::move(markers.error()));
    if (*markers) return failed("resolve conflict markers in " + entry.path + " before staging it");
  }
  return {};
}

// Snapshots are taken file by file, so a selected directory is replaced by the changed files below
// it: "src" with the entries "src/a", "lib/b" and "src/c" gives "src/a" and "src/c".
Selection undo_snapshot_paths(const std::vector<WorkingTreeEntry>& entries,
                              const Selection& selected) {
  const PathSet scope(selected.begin(), selected.end());
  Selection paths;
  for (const auto& entry : entries) {
    if (lies_below(entry.path, scope)) paths.push_back(entry.path);
  }
  return paths;
}

std::expected<void, RepositoryError> stage_paths(const std::string& path, const Selection& paths) {
  auto opened = open_with_status(path);
  if (!opened) return std::unexpected(std::move(opened.error()));
  auto selected = validate_selected_paths(opened->entries, paths, true);
  if (!selected) return std::unexpected(std::move(selected.error()));
  // None of the selected files is changed any more. That counts as success, with no Git command
  // and no undo entry.
  if (selected->empty()) return {};
  if (auto clear = reject_unresolved_conflict_markers(opened->place, opened->entries, *selected);
      !clear) {
    return clear;
  }
  const auto& repository = opened->place.path;
  // Git gets the selection as it is, directories included, while the snapshot gets the single
  // files below it.
  return with_index_undo(*opened, undo_snapshot_paths(opened->entries, *selected),
                         "Stage files",
                         [&] { return run_with_index_lock_retry(repository, {"add"}, *selected); });
}

std::expected<void, RepositoryError> stage_all(const std::string& path) {
  auto opened = open_with_status(path);
  if (!opened) return std::unexpected(std::move(opened.error()));
  if (auto clear = reject_unresolved_conflict_markers(opened->place, opened->entries, std::nullopt);
      !clear) {
    return clear;
  }
  Selection snapshot_paths;
  for (const auto& entry : opened->entries) {
    // "git add ." passes over ignored files, so their index side does not change and needs no
    // snapshot.
    if (!entry.ignored) snapshot_paths.push_back(entry.path);
  }
  const auto& repository = opened->place.path;
  return with_index_undo(*opened, snapshot_paths, "Stage all files",
                         [&]() -> std::expected<void, RepositoryError> {
                           auto run = git_command::run_operation(repository, {"add", "."});
                           if (!run) return std::unexpected(std::move(run.error()));
                           return {};
                         });
}

std::expected<void, RepositoryError> unstage_paths(const std::string& path, const Selection& paths) {
  auto opened = open_with_status(path);
  if (!opened) return std::unexpected(std::move(opened.error()));
  auto selected = validate_selected_paths(opened->entries, paths, true);
  if (!selected) return std::unexpected(std::move(selected.error()));
  if (selected->empty()) return {};
  const auto& repository = opened->place.path;
  // Before the first commit there is no HEAD for "restore --staged" to copy from. Everything in
  // the index is new then, so removing the entries is the same as unstaging them. --ignore-unmatch
  // keeps a selected file that was never staged from failing the command.
  const bool has_head =
      git_command::checked_output_with_env(repository, {"rev-parse", "--verify", "HEAD"}, {})
          .has_value();
  const std::vector<std::string> args =
      has_head ? std::vector<std::string>{"restore", "--staged"}
               : std::vector<std::string>{"rm", "-r", "--cached", "--ignore-unmatch"};
  return with_index_undo(*opened, undo_snapshot_paths(opened->entries, *selected),
                         "Unstage files",
                         [&] { return run_with_index_lock_retry(repository, args, *selected); });
}

std::expected<void, RepositoryError> untrack_paths(const std::string& path, const Selection& paths) {
  auto opened = open_with_status(path);
  if (!opened) return std::unexpected(std::move(opened.error()));
  // Unlike staging and unstaging, one unknown path refuses the whole request.
  auto selected = validate_selected_paths(opened->entries, paths, false);
  if (!selected) return std::unexpected(std::move(selected.error()));
  const PathSet scope(selected->begin(), selected->end());
  // A conflicted file has several index stages, and "rm --cached" would drop them all and end the
  // conflict without a decision on its content.
  for (const auto& entry : opened->entries) {
    if (entry.conflicted && lies_below(entry.path, scope)) {
      return failed("resolve conflicts before untracking files");
    }
  }
  const auto& repository = opened->place.path;
  // Status lists only what has changed, but untracking a directory also removes its unchanged
  // files. The list therefore comes from the index, and the snapshot and the command both use it,
  // so the undo entry covers each removed file.
  auto tracked = tracked_paths_below(repository, *selected);
  if (!tracked) return std::unexpected(std::move(tracked.error()));
  if (tracked->empty()) return failed("selected path is no longer tracked");
  return with_index_undo(
      *opened, *tracked, "Untrack files", [&]() -> std::expected<void, RepositoryError> {
        if (auto run = run_with_index_lock_retry(repository, {"rm", "-r", "--cached"}, *tracked);
            !run) {
          return run;
        }
        // The capability is recorded only after the removal has worked, since that run is the
        // evidence for it.
        auto git = git_command::command();
        if (!git) return std::unexpected(std::move(git.error()));
        tool_compatibility::record_git_capability_supported(git->program, "git_untrack_paths",
                                                            kUntrackDetail);
        return {};
      });
}

}  // namespace quorvanta::working_tree
