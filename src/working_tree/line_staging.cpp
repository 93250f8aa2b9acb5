/*
 * Applies one added or deleted diff line to the staged text or to the working-tree file.
 * apply_working_tree_line checks the file's state, takes a new diff, finds the selection in it and
 * makes a snapshot; then discard_by_replacement or apply_change edits a line list and writes it
 * back, and the undo entry is recorded last. A removal first compares the target line with the
 * diff, and an insertion compares a neighbouring line where the hunk has one, so a target that no
 * longer fits the diff there is refused.
 */
#include "working_tree/line_staging.hpp"

#include "support/utf8.hpp"
#include "undo_actions/recorders.hpp"
#include "working_tree/file_patch.hpp"
#include "working_tree/file_target.hpp"
#include "working_tree/index_text.hpp"
#include "working_tree/status.hpp"
#include "working_tree/worktree_text.hpp"

namespace quorvanta::working_tree::patch {
namespace {

using commit_details::patch::PatchLineEnding;
using commit_details::patch::PatchLineKind;

constexpr std::string_view kNoLongerMatches = "selected line no longer matches the file content";

bool is_change(const PatchLine& line) {
  return line.kind == PatchLineKind::Addition || line.kind == PatchLineKind::Deletion;
}

// The search for an insertion place uses this to pass over diff lines that have no number on the
// side being changed.
std::optional<std::uint64_t> number_on(const PatchLine& line, DiffSide side) {
  return side == DiffSide::Old ? line.old_line : line.new_line;
}

// The text and the terminator of a diff line as the file holds them.
struct LineBytes {
  std::string text;
  // Either empty or a view of a string literal, so it stays valid when the text beside it is moved
  // away.
  std::string_view terminator;
};

// Cuts the marker off and works out the terminator from the parsed ending and the entry that
// follows. Content "+abc" with CrLf gives the text "abc" and the terminator "\r\n"; with a
// NoNewline entry after it, the text is "abc\r" and the terminator is empty. The index must be
// within the list, as it is not checked here.
std::expected<LineBytes, RepositoryError> line_bytes(const std::vector<PatchLine>& lines,
                                                     std::size_t index) {
  const auto& line = lines[index];
  // The first byte is dropped as the marker, so it has to exist and be a whole character: a byte
  // of 0x80 or more belongs to a longer UTF-8 sequence, which substr(1) would cut apart.
  if (line.content.empty() || static_cast<unsigned char>(line.content.front()) >= 0x80) {
    return std::unexpected(RepositoryError::refused("selected line has invalid content"));
  }
  LineBytes bytes{line.content.substr(1), {}};
  const bool last_in_file =
      index + 1 < lines.size() && lines[index + 1].kind == PatchLineKind::NoNewline;
  if (last_in_file) {
    if (line.line_ending == PatchLineEnding::CrLf) bytes.text.push_back('\r');
  } else if (line.line_ending == PatchLineEnding::CrLf) {
    bytes.terminator = "\r\n";
  } else if (line.line_ending == PatchLineEnding::Lf) {
    bytes.terminator = "\n";
  }
  return bytes;
}

// Both line lists the actions read: the staged text (empty for a file that is
// not in the index yet, when `empty_when_missing`) and the working-tree file.
std::expected<LineList, RepositoryError> staged_lines(const FileTarget& target,
                                                      bool empty_when_missing) {
  if (empty_when_missing) {
    auto entry = staged_entry(target.summary.path, target.file_path);
    if (!entry) return std::unexpected(std::move(entry.error()));
    // An empty list instead of an error lets insertion_index_for_patch_line fall back to position
    // 0 when no line of the hunk has an old number.
    if (!*entry) return LineList{};
  }
  return read_index_text(target.summary.path, target.file_path);
}

std::expected<void, RepositoryError> insert_line(LineList& target,
                                                 const std::vector<PatchLine>& lines,
                                                 std::size_t selected, DiffSide side) {
  // Both the place and the text are worked out before the list is touched, so a refusal leaves the
  // target as it was.
  auto position = insertion_index_for_patch_line(lines, selected, target, side);
  if (!position) return std::unexpected(std::move(position.error()));
  auto text = patch_line_text(lines, selected);
  if (!text) return std::unexpected(std::move(text.error()));
  target.insert(target.begin() + static_cast<std::ptrdiff_t>(*position), std::move(*text));
  return {};
}

// Puts the partner's text in place of the added line in the working-tree
// file, after checking that the file still holds the added line there.
std::expected<void, RepositoryError> discard_by_replacement(const FileTarget& target,
                                                            const std::vector<PatchLine>& lines,
                                                            const ReplacementPair& pair) {
  auto worktree = read_worktree_text(target.file.location);
  if (!worktree) return std::unexpected(std::move(worktree.error()));
  const auto number = lines[pair.added].new_line;
  auto position = line_position(*worktree, number);
  if (!position) return std::unexpected(std::move(position.error()));
  auto added = patch_line_content(lines, pair.added);
  if (!added) return std::unexpected(std::move(added.error()));
  // Terminators take no part in this comparison, and the replacement below keeps the one the
  // working-tree line has.
  if (line_text((*worktree)[*position]) != *added) {
    return std::unexpected(RepositoryError::refused(std::string(kNoLongerMatches)));
  }
  auto removed = patch_line_content(lines, pair.removed);
  if (!removed) return std::unexpected(std::move(removed.error()));
  if (auto replaced = replace_worktree_line(*worktree, number, *removed); !replaced) {
    return replaced;
  }
  return write_worktree_text(target.file.location, *worktree);
}

// The change the table of side, kind and action asks for, written back.
std::expected<void, RepositoryError> apply_change(const FileTarget& target,
                                                  const status::WorkingTreeEntry& entry,
                                                  bool staged, WorkingTreeHunkAction action,
                                                  const std::vector<PatchLine>& lines,
                                                  std::size_t selected) {
  using enum WorkingTreeHunkAction;
  const bool addition = lines[selected].kind == PatchLineKind::Addition;
  // Of the three actions tested here, the staged view is left with Unstage and the unstaged view
  // with Stage and Discard. The code after the Discard branch relies on this and looks only at
  // `staged`.
  if (staged && action == Stage)
    return std::unexpected(RepositoryError::refused("the selected line cannot be staged"));
  if (staged && action == Discard) {
    return std::unexpected(RepositoryError::refused("the selected line cannot be discarded"));
  }
  if (!staged && action == Unstage) {
    return std::unexpected(RepositoryError::refused("the selected line cannot be unstaged"));
  }

  // The working-tree file is the new side of the unstaged diff. An added line is therefore removed
  // at its new number, and a deleted line is put back next to a neighbour found by new numbers.
  // Only lines without a replacement partner get here.
  if (action == Discard) {
    auto worktree = read_worktree_text(target.file.location);
    if (!worktree) return std::unexpected(std::move(worktree.error()));
    auto changed = addition ? remove_line(*worktree, lines[selected].new_line, lines, selected)
                            : insert_line(*worktree, lines, selected, DiffSide::New);
    if (!changed) return changed;
    return write_worktree_text(target.file.location, *worktree);
  }

  // Staging an added line of an untracked file is the one case that may start without an index
  // entry.
  auto index = staged_lines(target, !staged && addition && entry.untracked);
  if (!index) return std::unexpected(std::move(index.error()));
  std::expected<void, RepositoryError> changed;
  if (!staged) {
    changed = addition ? insert_line(*index, lines, selected, DiffSide::Old)
                       : remove_line(*index, lines[selected].old_line, lines, selected);
  } else {
    changed = addition ? remove_line(*index, lines[selected].new_line, lines, selected)
                       : insert_line(*index, lines, selected, DiffSide::New);
  }
  if (!changed) return changed;
  return write_index_text(target.summary.path, target.file_path, *index);
}

}  // namespace

std::expected<std::string, RepositoryError> patch_line_text(const std::vector<PatchLine>& lines,
                                                            std::size_t index) {
  auto bytes = line_bytes(lines, index);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return bytes->text + std::string(bytes->terminator);
}

std::expected<std::string, RepositoryError> patch_line_content(
    const std::vector<PatchLine>& lines, std::size_t index) {
  auto bytes = line_bytes(lines, index);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return std::move(bytes->text);
}

std::expected<std::size_t, RepositoryError> find_patch_line(
    const std::vector<PatchLine>& lines, const WorkingTreePatchLineSelection& selection) {
  PatchLineKind kind;
  if (selection.kind == "addition") {
    kind = PatchLineKind::Addition;
  } else if (selection.kind == "deletion") {
    kind = PatchLineKind::Deletion;
  } else {
    return std::unexpected(RepositoryError::refused("only added and deleted lines can be changed individually"));
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto& line = lines[i];
    // The same text can occur many times in a diff, and the two numbers tell the copies apart. An
    // absent number matches only an absent one.
    if (line.kind == kind && line.content == selection.content &&
        line.old_line == selection.old_line && line.new_line == selection.new_line) {
      return i;
    }
  }
  return std::unexpected(RepositoryError::refused("selected line no longer exists"));
}

std::optional<ReplacementPair> replacement_pair(const std::vector<PatchLine>& lines,
                                                std::size_t selected) {
  // The block grows both ways from the selected line while the entries are additions or deletions.
  // An entry of another kind ends it, a NoNewline mark included.
  std::size_t first = selected;
  while (first > 0 && is_change(lines[first - 1])) --first;
  std::size_t end = selected;
  while (end < lines.size() && is_change(lines[end])) ++end;

  std::vector<std::size_t> removed;
  std::vector<std::size_t> added;
  std::size_t rank = 0;
  for (std::size_t i = first; i < end; ++i) {
    auto& own = lines[i].kind == PatchLineKind::Deletion ? removed : added;
    // Taken before the push, so the rank counts the lines of the same kind above the selected one.
    // With deletions at 4 and 5 and additions at 6, 7 and 8, selecting 7 gives rank 1 and the pair
    // 5 and 7; selecting 8 gives rank 2, for which there is no deletion, and so no pair.
    if (i == selected) rank = own.size();
    own.push_back(i);
  }
  if (rank >= removed.size() || rank >= added.size()) return std::nullopt;
  return ReplacementPair{removed[rank], added[rank]};
}

std::expected<std::size_t, RepositoryError> insertion_index_for_patch_line(
    const std::vector<PatchLine>& lines, std::size_t selected, const LineList& target,
    DiffSide side) {
  if (selected >= lines.size()) return std::unexpected(RepositoryError::refused("selected line no longer exists"));
  std::optional<std::size_t> hunk;
  // The hunk header bounds both searches for an anchor. A line of another hunk would not do, since
  // the diff leaves out the file's lines between hunks.
  for (std::size_t i = selected; i-- > 0;) {
    if (lines[i].kind == PatchLineKind::Hunk) {
      hunk = i;
      break;
    }
  }
  if (!hunk) return std::unexpected(RepositoryError::refused("selected line has no diff hunk"));
  std::size_t hunk_end = selected + 1;
  while (hunk_end < lines.size() && lines[hunk_end].kind != PatchLineKind::Hunk) ++hunk_end;

  std::optional<std::size_t> anchor;
  bool after = true;
  // Lines above are tried first, starting with the nearest; the last one tried is the entry just
  // below the header. Only when none has a number on this side does the search turn to the lines
  // below.
  for (std::size_t i = selected; i-- > *hunk + 1;) {
    if (number_on(lines[i], side)) {
      anchor = i;
      break;
    }
  }
  if (!anchor) {
    after = false;
    for (std::size_t i = selected + 1; i < hunk_end; ++i) {
      if (number_on(lines[i], side)) {
        anchor = i;
        break;
      }
    }
  }
  if (!anchor) {
    // Without an anchor, an empty target still has exactly one possible place; in a target with
    // lines there is nothing to tell where the text belongs.
    if (target.empty()) return 0;
    return std::unexpected(RepositoryError::refused("selected line has no reliable diff position"));
  }

  const auto number = *number_on(lines[*anchor], side);
  // Zero would wrap around in the `number - 1` used as an index below.
  if (number == 0) return std::unexpected(RepositoryError::refused("invalid diff line position"));
  auto content = patch_line_content(lines, *anchor);
  if (!content) return std::unexpected(std::move(content.error()));
  // The size test has to come first, because it keeps the index in range. Only the text is
  // compared, so an anchor whose terminator alone differs is still accepted.
  if (number > target.size() || line_text(target[number - 1]) != *content) {
    return std::unexpected(RepositoryError::refused("file changed since the selected line was reviewed"));
  }
  // A 1-based number is also the 0-based index just after that line. Anchor 5 above the selected
  // line gives index 5, right behind it; anchor 5 below gives index 4, right in front of it.
  return static_cast<std::size_t>(after ? number : number - 1);
}

std::expected<void, RepositoryError> remove_line(LineList& target,
                                                 std::optional<std::uint64_t> number,
                                                 const std::vector<PatchLine>& lines,
                                                 std::size_t selected) {
  auto text = patch_line_text(lines, selected);
  if (!text) return std::unexpected(std::move(text.error()));
  // An absent, zero or too large number ends in the same refusal as a line with different text,
  // and the list stays unchanged.
  if (number && *number >= 1 && *number <= target.size() && target[*number - 1] == *text) {
    target.erase(target.begin() + static_cast<std::ptrdiff_t>(*number - 1));
    return {};
  }
  return std::unexpected(RepositoryError::refused(std::string(kNoLongerMatches)));
}

std::expected<void, RepositoryError> apply_working_tree_line(
    const std::string& path, const std::string& file_path, bool staged,
    const WorkingTreePatchLineSelection& line, WorkingTreeHunkAction action) {
  auto target = open_file_target(path, file_path);
  if (!target) return std::unexpected(std::move(target.error()));
  const auto& repository = target->summary.path;
  auto entries = status::status_entries_without_stats(repository);
  if (!entries) return std::unexpected(std::move(entries.error()));
  const auto* entry = find_entry(*entries, file_path);
  if (entry == nullptr) return std::unexpected(RepositoryError::refused("selected file is no longer changed"));
  if (entry->conflicted) {
    return std::unexpected(RepositoryError::refused("the selected line cannot be changed from this file state"));
  }
  if (staged && !entry->staged) return std::unexpected(RepositoryError::refused("selected file is not staged"));
  if (!staged && !entry->unstaged && !entry->untracked) {
    return std::unexpected(RepositoryError::refused("selected file has no unstaged changes"));
  }
  if (auto refused = refuse_without_clean_filter(repository, *entry, staged); !refused) {
    return refused;
  }

  // Made anew on each call. The selection's numbers and content only serve to find an entry in
  // this diff; the edit then works from that entry.
  auto diff = working_tree_patch(repository, target->worktree, *entry, staged,
                                 PatchWhitespace::Show, std::nullopt);
  if (!diff) return std::unexpected(std::move(diff.error()));
  // Lines put into a file come from the diff, so its bytes must be text as they are.
  if (!support::utf8::is_valid(*diff)) {
    return std::unexpected(RepositoryError::refused("line actions require UTF-8 text files"));
  }
  const auto lines = commit_details::patch::parse_patch_lines(*diff);
  auto selected = find_patch_line(lines, line);
  if (!selected) return std::unexpected(std::move(selected.error()));

  // A discard changes the working-tree file, staging the index: the snapshot
  // keeps whichever side the action rewrites, so the change can be undone.
  const bool discarding = action == WorkingTreeHunkAction::Discard;
  // This has to come before the change, since a later snapshot would hold text the action has
  // already rewritten.
  auto snapshots = snapshot_target(*target, discarding, !discarding);
  if (!snapshots) return std::unexpected(std::move(snapshots.error()));
  // Selecting either half of a pair discards the whole replacement, so the old text takes the
  // place of the new one in a single step. A discard in the staged view gets no pair and so
  // reaches the refusal in apply_change.
  const auto pair = !staged && discarding ? replacement_pair(lines, *selected) : std::nullopt;
  auto changed = pair ? discard_by_replacement(*target, lines, *pair)
                      : apply_change(*target, *entry, staged, action, lines, *selected);
  // A failed change returns here, so no undo entry is recorded for it.
  if (!changed) return changed;
  return undo_actions::record_file_changes(repository, target->worktree, kApplyLineLabel,
                                           std::move(*snapshots));
}

}  // namespace quorvanta::working_tree::patch
