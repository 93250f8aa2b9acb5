#pragma once
// Checks on names and paths that arrive as command arguments, before they
// reach Git, a file name or a line of a file: NUL would cut the text short
// where it becomes a C string, and a line feed or carriage return would start
// a new record or line.

#include <optional>
#include <string>
#include <string_view>

namespace quorvanta::support::argument_text {

// True when the text holds a NUL, line feed or carriage return.
bool breaks_lines(std::string_view text);

// The refusal of such a text, naming what it is ("file path", "branch name");
// none when the text may be passed on.
std::optional<std::string> line_breaking(std::string_view text, std::string_view what);

// The refusal of a text that holds a NUL, for texts that travel whole (a file
// path passed NUL-separated may hold line feeds); none otherwise.
std::optional<std::string> nul_inside(std::string_view text, std::string_view what);

}  // namespace quorvanta::support::argument_text
