#pragma once
// Checks on texts that the user or GitHub hands to the hosting commands.

#include <cstddef>
#include <string_view>

namespace quorvanta::hosting {

// True when a character is a control character (U+0000 to U+001F, U+007F to
// U+009F); an invalid UTF-8 sequence counts as none.
bool has_control_character(std::string_view text);

// True when the text can name a branch or tag, as Git forms a reference
// name: valid UTF-8, not empty, not beginning with "-", "/" or ".", nor
// ending with "/" or "."; no "..", "//", "@{", "/.", ".lock/", blank, ASCII
// control character or any of ~ ^ : ? * [ \; not ending with ".lock"; not "@".
bool is_branch_or_tag_name(std::string_view name);

// The number of characters (code points) of UTF-8 text; an invalid byte counts as one.
std::size_t character_count(std::string_view text);

}  // namespace quorvanta::hosting
