/*
 * Splits, merges and moves lines of a list in place, with the new text of split and merged lines
 * supplied by the caller. Line numbers are checked before the list is touched, so a refusal leaves
 * it unchanged. Split and move borrow a neighbour's ending when a line without one would otherwise
 * run into the line after it.
 */
#include "working_tree/line_text_operations.hpp"

namespace quorvanta::working_tree::patch {
namespace {

// The ending of the nearest line before `index`, else after it, that has one.
std::string neighbouring_ending(const LineList& lines, std::size_t index) {
  for (std::size_t i = index; i-- > 0;) {
    if (auto ending = line_ending(lines[i]); !ending.empty()) return std::string(ending);
  }
  for (std::size_t i = index + 1; i < lines.size(); ++i) {
    if (auto ending = line_ending(lines[i]); !ending.empty()) return std::string(ending);
  }
  return "\n";
}

// Gives every line but the last an ending.
void end_inner_lines(LineList& lines) {
  // Written as `i + 1 < size` because `size - 1` would wrap around for an empty list.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (line_ending(lines[i]).empty()) lines[i] += neighbouring_ending(lines, i);
  }
}

}  // namespace

std::expected<void, RepositoryError> split_text_line(LineList& lines, LineNumber selected,
                                                     std::string_view left,
                                                     std::string_view right) {
  auto position = line_position(lines, selected);
  if (!position) return std::unexpected(std::move(position.error()));
  // A copy, because the view points into the line that is overwritten two steps later.
  const std::string ending(line_ending(lines[*position]));
  // The right part keeps the line's own ending, even an empty one, while the left part must have
  // one. Splitting a final "ab" after "x\r\n" gives "a\r\n" and "b".
  const std::string left_ending = ending.empty() ? neighbouring_ending(lines, *position) : ending;
  lines[*position] = std::string(left) + left_ending;
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*position) + 1,
               std::string(right) + ending);
  return {};
}

std::expected<void, RepositoryError> merge_text_line_with_next(LineList& lines,
                                                               LineNumber selected,
                                                               std::string_view joined) {
  auto position = line_position(lines, selected);
  if (!position) return std::unexpected(std::move(position.error()));
  if (*position + 1 == lines.size()) {
    return std::unexpected(RepositoryError::refused("the last line cannot be merged with a next line"));
  }
  lines[*position] = std::string(joined) + std::string(line_ending(lines[*position]));
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*position) + 1);
  return {};
}

std::expected<void, RepositoryError> merge_text_line_with_previous(LineList& lines,
                                                                   LineNumber selected,
                                                                   std::string_view joined) {
  if (!selected || *selected == 0)
    return std::unexpected(RepositoryError::refused("selected line has no file position"));
  // Tested before the range check, so `*position - 1` below cannot wrap around.
  if (*selected == 1) {
    return std::unexpected(RepositoryError::refused("the first line cannot be merged with a previous line"));
  }
  auto position = line_position(lines, selected);
  if (!position) return std::unexpected(std::move(position.error()));
  // The ending comes from the selected line, the later of the two, so merging a final line without
  // an ending leaves the text without one.
  lines[*position - 1] = std::string(joined) + std::string(line_ending(lines[*position]));
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*position));
  return {};
}

std::expected<void, RepositoryError> move_text_line(LineList& lines, LineNumber selected,
                                                    LineNumber target, bool after) {
  if (!selected || *selected == 0)
    return std::unexpected(RepositoryError::refused("selected line has no file position"));
  if (!target || *target == 0) return std::unexpected(RepositoryError::refused("target line has no file position"));
  if (*selected > lines.size() || *target > lines.size()) {
    return std::unexpected(RepositoryError::refused("selected line is outside the file"));
  }
  // For equal numbers, the index worked out below would put the line one place too low with
  // `after`, and past the end for the last line.
  if (*selected == *target) return {};
  const auto from = static_cast<std::size_t>(*selected - 1);
  auto moved = std::move(lines[from]);
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(from));
  auto at = static_cast<std::size_t>(*selected < *target ? *target - 2 : *target - 1);
  if (after) ++at;
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(moved));
  // The move can bring an unterminated last line into the middle, or put another line behind it.
  end_inner_lines(lines);
  return {};
}

}  // namespace quorvanta::working_tree::patch
