#pragma once
// A file's text as a list of lines, each keeping its own terminator, so that
// joining the lines gives back the bytes that were read.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "repository/repository_error.hpp"

namespace quorvanta::working_tree::patch {

using repository::RepositoryError;
using LineList = std::vector<std::string>;

// The lines of UTF-8 text, cut after every line feed; a last line without one
// is a line too and an empty text has no lines. Text that is not UTF-8 fails
// with "line actions require UTF-8 text files".
std::expected<LineList, RepositoryError> text_lines(std::string_view bytes);

std::string join_lines(const LineList& lines);

// "\r\n" when the line ends with CR LF, "\n" when it ends with LF, otherwise
// empty (a carriage return with no line feed after it is text).
std::string_view line_ending(std::string_view line);
// The line without its ending.
std::string_view line_text(std::string_view line);

// Line `number` (from 1) becomes `text` followed by that line's own ending.
// Fails with "selected line has no file position" for none or 0 and with
// "selected line is outside the file" past the last line.
std::expected<void, RepositoryError> replace_worktree_line(LineList& lines,
                                                           std::optional<std::uint64_t> number,
                                                           std::string_view text);

// The index (from 0) of line `number`, checked as replace_worktree_line does.
std::expected<std::size_t, RepositoryError> line_position(const LineList& lines,
                                                          std::optional<std::uint64_t> number);

}  // namespace quorvanta::working_tree::patch
