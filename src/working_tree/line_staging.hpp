#pragma once
// Staging, unstaging and discarding one added or removed line: the line is
// found again in the file's current diff, and the text of the side the action
// changes (the staged text, or the working-tree file) is rewritten line by
// line. Where a line is inserted, its place comes from a neighbouring line of
// the same hunk, which must still hold the same text in the target.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "commit_details/patch_lines.hpp"
#include "repository/repository_error.hpp"
#include "working_tree/hunk_staging.hpp"
#include "working_tree/line_list.hpp"

namespace quorvanta::working_tree::patch {

using commit_details::patch::PatchLine;

// The diff line the user selected, as the interface received it.
struct WorkingTreePatchLineSelection {
  std::string kind;
  std::string content;
  std::optional<std::uint64_t> old_line;
  std::optional<std::uint64_t> new_line;
};

inline constexpr std::string_view kApplyLineLabel = "Apply working-tree line";

std::expected<void, RepositoryError> apply_working_tree_line(
    const std::string& path, const std::string& file_path, bool staged,
    const WorkingTreePatchLineSelection& line, WorkingTreeHunkAction action);

// The position of the first diff line matching the selection's kind, content
// and both numbers. Only additions and deletions can be selected.
std::expected<std::size_t, RepositoryError> find_patch_line(
    const std::vector<PatchLine>& lines, const WorkingTreePatchLineSelection& selection);

struct ReplacementPair {
  std::size_t removed;
  std::size_t added;
};
// The k-th removed and k-th added line of the change block around the
// selected line, k being the selected line's rank among its own kind there.
std::optional<ReplacementPair> replacement_pair(const std::vector<PatchLine>& lines,
                                                std::size_t selected);

enum class DiffSide { Old, New };

// Where the selected line's text goes in `target`, found from the nearest
// numbered line of its hunk on `side`, which must hold the same text there.
std::expected<std::size_t, RepositoryError> insertion_index_for_patch_line(
    const std::vector<PatchLine>& lines, std::size_t selected, const LineList& target,
    DiffSide side);

// The diff line's text without its marker, with and without its terminator.
// A line that the diff marks as having no line feed has no terminator; a
// carriage return before that mark belongs to its text.
std::expected<std::string, RepositoryError> patch_line_text(const std::vector<PatchLine>& lines,
                                                            std::size_t index);
std::expected<std::string, RepositoryError> patch_line_content(
    const std::vector<PatchLine>& lines, std::size_t index);

// Removes line `number` of the target when it equals the selected line's text,
// terminator included.
std::expected<void, RepositoryError> remove_line(LineList& target,
                                                 std::optional<std::uint64_t> number,
                                                 const std::vector<PatchLine>& lines,
                                                 std::size_t selected);

}  // namespace quorvanta::working_tree::patch
