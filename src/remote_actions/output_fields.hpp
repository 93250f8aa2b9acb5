#pragma once
// Cutting Git's listings into lines and fields, for the remote actions'
// parsers.

#include <string_view>
#include <vector>

namespace quorvanta::remote_actions {

// The pieces between line feeds, each without a carriage return just before
// its line feed; a final line feed gives no empty last line.
std::vector<std::string_view> output_lines(std::string_view text);

// The non-empty pieces between runs of Unicode white space.
std::vector<std::string_view> whitespace_fields(std::string_view line);

}  // namespace quorvanta::remote_actions
