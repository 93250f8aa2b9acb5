/*
 * Edits, splits, merges or moves one line of a working-tree file and, for a staged line, makes the
 * same change in the index. The public functions refuse new text that holds line breaks, then hand
 * run_line_edit a LineEdit whose operation changes a list of lines. run_line_edit applies it to
 * copies of the lines, writes the file before the index, and tries to put the file back if the
 * index write fails. A successful edit ends as one undo entry made from the snapshots taken before
 * writing.
 */
#include "working_tree/line_edits.hpp"

#include <functional>
#include <string_view>
#include <vector>

#include "undo_actions/recorders.hpp"
#include "undo_actions/worktree_files.hpp"
#include "working_tree/file_target.hpp"
#include "working_tree/index_text.hpp"
#include "working_tree/line_text_operations.hpp"
#include "working_tree/status.hpp"

namespace quorvanta::working_tree::patch {
namespace {

RepositoryError failure(std::string text) { return RepositoryError::refused(std::move(text)); }

constexpr std::string_view kStaleStagedLine =
    "the working-tree file no longer matches the staged line; refresh the diff and try again";

using TextOperation = std::function<std::expected<void, RepositoryError>(LineList&)>;

// What differs between the five edits; run_line_edit does the rest. The operation runs on the
// working-tree lines and, for a staged edit, again on the index lines, so it must not keep state
// between calls.
struct LineEdit {
  bool move = false;                   // selects the wording of the refusals
  std::string_view label;              // of the undo entry
  std::vector<LineNumber> touched;     // lines that must agree on both sides
  TextOperation operation;
  // A refusal known beforehand but reported only after the file and its status have been checked,
  // so that their refusals come first.
  std::optional<RepositoryError> refusal_after_status;
};

// A lone carriage return counts as a break too.
bool holds_line_break(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

// True when each touched line present in both lists holds the same text.
bool sides_agree(const LineList& worktree, const LineList& staged,
                 const std::vector<LineNumber>& touched) {
  for (const auto& number : touched) {
    if (!number || *number == 0) continue;
    // Line numbers start at 1, list positions at 0. A line past the end of either side counts as
    // disagreement.
    const auto index = static_cast<std::size_t>(*number - 1);
    if (index >= worktree.size() || index >= staged.size()) return false;
    if (line_text(worktree[index]) != line_text(staged[index])) return false;
  }
  return true;
}

// Puts the working-tree file back as the snapshot holds it.
void restore_worktree(const FileTarget& target,
                      const std::vector<undo_actions::FileSnapshot>& snapshots) {
  for (const auto& snapshot : snapshots) {
    if (snapshot.path != target.file.relative || !snapshot.worktree || !snapshot.worktree->blob) {
      continue;
    }
    (void)undo_actions::write_worktree_file(target.worktree, snapshot.path,
                                            *snapshot.worktree->blob);
  }
}

// Refuses before it writes: the status, the snapshots, the reads and the operations all come
// before the first change to the file or the index, so a refusal up to there leaves both as they
// were.
std::expected<void, RepositoryError> run_line_edit(
    const std::string& path, const std::string& file_path, bool staged,
    const WorkingTreeEditableLineSelection& line, LineEdit edit) {
  // A deletion line exists only on the old side of the diff, so the file holds no line to change.
  if (line.kind == "deletion") {
    return std::unexpected(
        failure(edit.move ? "removed lines cannot be moved" : "removed lines cannot be edited"));
  }
  auto target = open_file_target(path, file_path);
  if (!target) return std::unexpected(std::move(target.error()));
  const auto& repository = target->summary.path;
  auto entries = status::status_entries_without_stats(repository);
  if (!entries) return std::unexpected(std::move(entries.error()));
  const auto* entry = find_entry(*entries, file_path);
  if (entry != nullptr && entry->conflicted) {
    return std::unexpected(failure(edit.move ? "the selected line cannot be moved from this file state"
                                             : "the selected line cannot be edited from this file state"));
  }
  // Null means the status lists no such file. That is accepted for an unstaged edit, but a staged
  // one needs an entry with staged changes.
  if (staged && (entry == nullptr || !entry->staged)) {
    return std::unexpected(failure("selected file is not staged"));
  }
  if (edit.refusal_after_status) return std::unexpected(std::move(*edit.refusal_after_status));

  // Must come before the first write: both the restore and the undo entry rely on the earlier
  // state.
  auto snapshots = snapshot_target(*target, true, staged);
  if (!snapshots) return std::unexpected(std::move(snapshots.error()));

  auto worktree_lines = read_worktree_text(target->file.location);
  if (!worktree_lines) return std::unexpected(std::move(worktree_lines.error()));
  // A copy, because sides_agree below needs the lines as they were before the edit.
  auto new_worktree = *worktree_lines;
  if (auto applied = edit.operation(new_worktree); !applied) return applied;

  std::optional<LineList> new_staged;
  if (staged) {
    auto staged_lines = read_index_text(repository, file_path);
    if (!staged_lines) return std::unexpected(std::move(staged_lines.error()));
    new_staged = *staged_lines;
    if (auto applied = edit.operation(*new_staged); !applied) return applied;
    if (!sides_agree(*worktree_lines, *staged_lines, edit.touched)) {
      return std::unexpected(failure(std::string(kStaleStagedLine)));
    }
  }

  if (auto written = write_worktree_text(target->file.location, new_worktree); !written) {
    return written;
  }
  if (new_staged) {
    if (auto written = write_index_text(repository, file_path, *new_staged); !written) {
      // Without this the file would keep an edit that the index never received. The error returned
      // is still that of the index write.
      restore_worktree(*target, *snapshots);
      return written;
    }
  }
  return undo_actions::record_file_changes(repository, target->worktree, edit.label,
                                           std::move(*snapshots));
}

std::optional<RepositoryError> line_break_refusal(std::initializer_list<std::string_view> texts,
                                                  std::string_view message) {
  for (const auto text : texts) {
    if (holds_line_break(text)) return failure(std::string(message));
  }
  return std::nullopt;
}

// 7 gives 8; absent or 0 gives none, which sides_agree skips.
LineNumber next_of(LineNumber number) {
  if (!number || *number == 0) return std::nullopt;
  return *number + 1;
}

// 2 gives 1, but 1 gives none, as no line stands above it.
LineNumber previous_of(LineNumber number) {
  if (!number || *number <= 1) return std::nullopt;
  return *number - 1;
}

}  // namespace

// The lambda captures by reference, which holds because run_line_edit calls it before it returns.
std::expected<void, RepositoryError> edit_working_tree_line(
    const std::string& path, const std::string& file_path, bool staged,
    const WorkingTreeEditableLineSelection& line, const std::string& new_content) {
  if (auto refusal = line_break_refusal({new_content}, "inline line edits must stay on one line")) {
    return std::unexpected(std::move(*refusal));
  }
  return run_line_edit(
      path, file_path, staged, line,
      {false, "Edit working-tree line", {line.new_line},
       [&](LineList& lines) { return replace_worktree_line(lines, line.new_line, new_content); },
       std::nullopt});
}

std::expected<void, RepositoryError> split_working_tree_line(
    const std::string& path, const std::string& file_path, bool staged,
    const WorkingTreeEditableLineSelection& line, const std::string& left_content,
    const std::string& right_content) {
  if (auto refusal = line_break_refusal({left_content, right_content},
                                        "inline line splits must stay on one line per side")) {
    return std::unexpected(std::move(*refusal));
  }
  return run_line_edit(path, file_path, staged, line,
                       {false, "Split working-tree line", {line.new_line},
                        [&](LineList& lines) {
                          return split_text_line(lines, line.new_line, left_content, right_content);
                        },
                        std::nullopt});
}

std::expected<void, RepositoryError> merge_working_tree_line_with_previous(
    const std::string& path, const std::string& file_path, bool staged,
    const WorkingTreeEditableLineSelection& line, const std::string& joined_content) {
  if (auto refusal =
          line_break_refusal({joined_content}, "inline line merges must stay on one line")) {
    return std::unexpected(std::move(*refusal));
  }
  return run_line_edit(path, file_path, staged, line,
                       {false, "Merge working-tree line", {previous_of(line.new_line), line.new_line},
                        [&](LineList& lines) {
                          return merge_text_line_with_previous(lines, line.new_line, joined_content);
                        },
                        std::nullopt});
}

std::expected<void, RepositoryError> merge_working_tree_line_with_next(
    const std::string& path, const std::string& file_path, bool staged,
    const WorkingTreeEditableLineSelection& line, const std::string& joined_content) {
  if (auto refusal =
          line_break_refusal({joined_content}, "inline line merges must stay on one line")) {
    return std::unexpected(std::move(*refusal));
  }
  return run_line_edit(path, file_path, staged, line,
                       {false, "Merge working-tree line", {line.new_line, next_of(line.new_line)},
                        [&](LineList& lines) {
                          return merge_text_line_with_next(lines, line.new_line, joined_content);
                        },
                        std::nullopt});
}

std::expected<void, RepositoryError> move_working_tree_line(
    const std::string& path, const std::string& file_path, bool staged,
    const WorkingTreeEditableLineSelection& line, std::optional<std::uint64_t> target_line,
    const std::string& placement) {
  const bool after = placement == "after";
  std::optional<RepositoryError> refusal;
  // An unknown placement leaves `after` false and would pass for "before"; the refusal travels
  // with the edit and stops it before the operation runs.
  if (!after && placement != "before") refusal = failure("unsupported line move placement");
  return run_line_edit(path, file_path, staged, line,
                       {true, "Move working-tree line", {line.new_line, target_line},
                        [&](LineList& lines) {
                          return move_text_line(lines, line.new_line, target_line, after);
                        },
                        std::move(refusal)});
}

}  // namespace quorvanta::working_tree::patch
