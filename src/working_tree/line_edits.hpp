#pragma once
// Reworking a file's text line by line from its diff: replacing one line,
// splitting it in two, joining it with its neighbour and moving it next to
// another line. In the unstaged view the working-tree file changes; in the
// staged view the staged text changes too, and only when the working-tree
// lines involved hold the same text as the staged ones. Both sides are worked
// out before either is written, and each completed edit records one undo
// entry.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "repository/repository_error.hpp"

namespace quorvanta::working_tree::patch {

using repository::RepositoryError;

// The selected diff line: its kind and its number on the new side.
struct WorkingTreeEditableLineSelection {
  std::string kind;
  std::optional<std::uint64_t> new_line;
};

std::expected<void, RepositoryError> edit_working_tree_line(
    const std::string& path, const std::string& file_path, bool staged,
    const WorkingTreeEditableLineSelection& line, const std::string& new_content);

std::expected<void, RepositoryError> split_working_tree_line(
    const std::string& path, const std::string& file_path, bool staged,
    const WorkingTreeEditableLineSelection& line, const std::string& left_content,
    const std::string& right_content);

std::expected<void, RepositoryError> merge_working_tree_line_with_previous(
    const std::string& path, const std::string& file_path, bool staged,
    const WorkingTreeEditableLineSelection& line, const std::string& joined_content);

std::expected<void, RepositoryError> merge_working_tree_line_with_next(
    const std::string& path, const std::string& file_path, bool staged,
    const WorkingTreeEditableLineSelection& line, const std::string& joined_content);

// `placement` is "before" or "after" the target line.
std::expected<void, RepositoryError> move_working_tree_line(
    const std::string& path, const std::string& file_path, bool staged,
    const WorkingTreeEditableLineSelection& line, std::optional<std::uint64_t> target_line,
    const std::string& placement);

}  // namespace quorvanta::working_tree::patch
