/*
 * Cuts text into lines and fields for parsers. Line cutting is handed on to the repository
 * readers, while fields are found by walking the text one decoded character at a time.
 */
#include "remote_actions/output_fields.hpp"

#include "repository/inspection_readers.hpp"
#include "support/utf8.hpp"

namespace quorvanta::remote_actions {

std::vector<std::string_view> output_lines(std::string_view text) {
  return repository::inspection::output_lines(text);
}

std::vector<std::string_view> whitespace_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  bool in_field = false;
  for (std::size_t offset = 0; offset < line.size();) {
    const auto character = support::utf8::decode_at(line, offset);
    // Invalid UTF-8 counts as field content, so a damaged name is kept whole.
    const bool blank = character.valid && support::utf8::is_whitespace(character.code_point);
    if (blank && in_field) fields.push_back(line.substr(start, offset - start));
    if (!blank && !in_field) start = offset;
    in_field = !blank;
    offset += character.length;
  }
  if (in_field) fields.push_back(line.substr(start));
  return fields;
}

}  // namespace quorvanta::remote_actions
