/*
 * Turns one hunk of a file's current diff into a patch of its own and feeds it to `git apply`.
 * Status and diff are taken anew for each call, so a hunk index from an earlier view can point
 * elsewhere; the optional fingerprint catches that. Cutting works on Git's raw bytes, with the
 * file header kept in front of the hunk. The snapshots must be taken before Git runs and are
 * handed to the undo record after it succeeds.
 */
#include "working_tree/hunk_staging.hpp"

#include <vector>

#include "commit_details/patch_lines.hpp"
#include "git_command/git_command.hpp"
#include "support/utf8.hpp"
#include "undo_actions/recorders.hpp"
#include "working_tree/file_patch.hpp"
#include "working_tree/file_target.hpp"
#include "working_tree/hunk_fingerprint.hpp"
#include "working_tree/status.hpp"

namespace quorvanta::working_tree::patch {
namespace {

// This program's own refusal, read as the text alone.
// The lines of the diff, each with its line feed.
std::vector<std::string_view> raw_lines(std::string_view diff) {
  // The views point into `diff`, which must outlive them. An unterminated last line is kept as it
  // is, so joining the pieces gives the input back.
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < diff.size()) {
    const auto feed = diff.find('\n', start);
    const auto end = feed == std::string_view::npos ? diff.size() : feed + 1;
    lines.push_back(diff.substr(start, end - start));
    start = end;
  }
  return lines;
}

// Body lines begin with a space, "+", "-" or "\", so file text that itself starts with "@@ " is
// not taken for a header.
bool is_hunk_start(std::string_view line) { return line.size() > 2 && line.starts_with("@@ "); }

// The options of `git apply` for the action on that side, or the refusal.
std::expected<std::vector<std::string>, RepositoryError> apply_arguments(
    bool staged, WorkingTreeHunkAction action) {
  using enum WorkingTreeHunkAction;
  // An unstaged hunk leads from the index to the working tree, so it applies forwards to the index
  // to stage it, or backwards to the working tree to discard it. A staged hunk can only go
  // backwards, on the index. `--cached` picks the index, and the final `-` reads the patch from
  // standard input.
  if (!staged) {
    if (action == Stage) return std::vector<std::string>{"apply", "--cached", "--whitespace=nowarn", "-"};
    if (action == Unstage) return std::unexpected(RepositoryError::refused("an unstaged hunk cannot be unstaged"));
    return std::vector<std::string>{"apply", "--reverse", "--whitespace=nowarn", "-"};
  }
  if (action == Stage) return std::unexpected(RepositoryError::refused("a staged hunk cannot be staged again"));
  if (action == Discard) {
    return std::unexpected(RepositoryError::refused("staged changes must be unstaged before discarding"));
  }
  return std::vector<std::string>{"apply", "--cached", "--reverse", "--whitespace=nowarn", "-"};
}

// A staged rename or copy names the old path on the old side of the hunk's
// header; applied in reverse, Git would move the file back to that path. The
// hunk is handed over as a change of the new path alone, spelled as Git's own
// "+++" line spells it.
std::string as_change_of_new_path(const std::string& patch) {
  const auto lines = raw_lines(patch);
  std::size_t first_hunk = 0;
  while (first_hunk < lines.size() && !is_hunk_start(lines[first_hunk])) ++first_hunk;
  // The search stops at the first hunk, since an added line whose text begins with "++ " would
  // also start with "+++ ".
  for (std::size_t i = 0; i < first_hunk; ++i) {
    auto name = lines[i];
    if (!name.starts_with("+++ ")) continue;
    name.remove_prefix(4);
    while (name.ends_with('\n') || name.ends_with('\r')) name.remove_suffix(1);
    const bool quoted = name.starts_with('"');
    // A name outside "b/", such as "/dev/null" for a deleted file, leaves the patch untouched.
    if (!name.substr(quoted ? 1 : 0).starts_with("b/")) return patch;
    std::string old_name(name);
    // For "+++ b/new.txt" the header becomes "--- a/new.txt" and "+++ b/new.txt". In a quoted name
    // the letter comes after the quote, at position 1. The rename and copy lines are left out, so
    // Git sees no move.
    old_name[quoted ? 1 : 0] = 'a';
    std::string changed = "diff --git " + old_name + " " + std::string(name) + "\n--- " +
                          old_name + "\n+++ " + std::string(name) + "\n";
    for (std::size_t j = first_hunk; j < lines.size(); ++j) changed += lines[j];
    return changed;
  }
  return patch;
}

}  // namespace

std::expected<std::string, RepositoryError> select_patch_hunk(std::string_view diff,
                                                              std::uint64_t hunk_index) {
  const auto lines = raw_lines(diff);
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (is_hunk_start(lines[i])) starts.push_back(i);
  }
  if (starts.empty()) return std::unexpected(RepositoryError::refused("selected file has no textual hunks"));
  // Compared at full width before the cast, so a huge index cannot be narrowed into a valid one.
  if (hunk_index >= starts.size())
    return std::unexpected(RepositoryError::refused("selected hunk no longer exists"));
  const auto index = static_cast<std::size_t>(hunk_index);
  const auto end = index + 1 < starts.size() ? starts[index + 1] : lines.size();
  std::string patch;
  for (std::size_t i = 0; i < starts.front(); ++i) patch += lines[i];
  for (std::size_t i = starts[index]; i < end; ++i) patch += lines[i];
  return patch;
}

std::expected<void, RepositoryError> apply_working_tree_hunk(
    const std::string& path, const std::string& file_path, bool staged, std::uint64_t hunk_index,
    WorkingTreeHunkAction action, const std::optional<std::string>& expected_fingerprint) {
  auto target = open_file_target(path, file_path);
  if (!target) return std::unexpected(std::move(target.error()));
  const auto& repository = target->summary.path;
  auto entries = status::status_entries_without_stats(repository);
  if (!entries) return std::unexpected(std::move(entries.error()));
  const auto* entry = find_entry(*entries, file_path);
  if (entry == nullptr) return std::unexpected(RepositoryError::refused("selected file is no longer changed"));
  if (entry->conflicted || entry->untracked) {
    return std::unexpected(RepositoryError::refused("the selected hunk cannot be changed from this file state"));
  }
  if (auto refused = refuse_without_clean_filter(repository, *entry, staged); !refused) {
    return refused;
  }
  auto diff = working_tree_patch(repository, target->worktree, *entry, staged,
                                 PatchWhitespace::Show, std::nullopt);
  if (!diff) return std::unexpected(std::move(diff.error()));

  if (expected_fingerprint) {
    // Only the fingerprint uses decoded text; the patch is cut from the raw bytes, as replacement
    // characters would not match the file.
    const auto lines =
        commit_details::patch::parse_patch_lines(support::utf8::decode_lossy(*diff));
    auto fingerprint = patch_hunk_fingerprint(lines, hunk_index);
    if (!fingerprint) return std::unexpected(std::move(fingerprint.error()));
    if (*fingerprint != *expected_fingerprint) {
      return std::unexpected(RepositoryError::refused("selected hunk changed since it was reviewed"));
    }
  }
  auto hunk = select_patch_hunk(*diff, hunk_index);
  if (!hunk) return std::unexpected(std::move(hunk.error()));
  if (staged && entry->old_path && *entry->old_path != entry->path) {
    *hunk = as_change_of_new_path(*hunk);
  }

  // A discard changes the working-tree file, staging the index: the snapshot
  // keeps whichever side the action rewrites, so the change can be undone.
  const bool discarding = action == WorkingTreeHunkAction::Discard;
  auto snapshots = snapshot_target(*target, discarding, !discarding);
  if (!snapshots) return std::unexpected(std::move(snapshots.error()));
  auto arguments = apply_arguments(staged, action);
  if (!arguments) return std::unexpected(std::move(arguments.error()));

  auto output = git_command::output_with_stdin(repository, *arguments, *hunk);
  if (!output) return std::unexpected(std::move(output.error()));
  // Recorded before the status is looked at, so a failed run is handed to the log too.
  git_command::record_operation_args(repository, *arguments, *output);
  if (!output->status.success()) {
    return std::unexpected(RepositoryError::git_failed(
        git_command::combined_output_bytes(output->stdout_bytes, output->stderr_bytes)));
  }
  return undo_actions::record_file_changes(repository, target->worktree, kApplyHunkLabel,
                                           std::move(*snapshots));
}

}  // namespace quorvanta::working_tree::patch
