#pragma once
// A program's text output as lines.

#include <string_view>
#include <vector>

namespace quorvanta::support {

// Lines split at line feeds, a carriage return before a line feed dropped,
// nothing after a final line feed. The views point into `text`.
std::vector<std::string_view> split_lines(std::string_view text);

// The lines of the text, each with its line feed (the last one may have
// none). The views point into `text`.
std::vector<std::string_view> lines_with_endings(std::string_view text);

}  // namespace quorvanta::support
