#pragma once
// The text operations behind the inline line edits, each on a line list in
// place. Lines are numbered from 1; none or 0 is "no file position".
//
// A line that an operation leaves in the middle of the text always ends with
// a line ending: where the operation has none to pass on (a last line without
// one is split or moved), it takes that of a neighbouring line, LF when no
// line has one. Only the final line of a text may lack an ending.

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "repository/repository_error.hpp"
#include "working_tree/line_list.hpp"

namespace quorvanta::working_tree::patch {

using LineNumber = std::optional<std::uint64_t>;

std::expected<void, RepositoryError> split_text_line(LineList& lines, LineNumber selected,
                                                     std::string_view left,
                                                     std::string_view right);
std::expected<void, RepositoryError> merge_text_line_with_next(LineList& lines,
                                                               LineNumber selected,
                                                               std::string_view joined);
std::expected<void, RepositoryError> merge_text_line_with_previous(LineList& lines,
                                                                   LineNumber selected,
                                                                   std::string_view joined);
std::expected<void, RepositoryError> move_text_line(LineList& lines, LineNumber selected,
                                                    LineNumber target, bool after);

}  // namespace quorvanta::working_tree::patch
