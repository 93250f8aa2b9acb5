#include "hosting/text_checks.hpp"

#include "support/utf8.hpp"

namespace quorvanta::hosting {

bool has_control_character(std::string_view text) {
  for (std::size_t offset = 0; offset < text.size();) {
    const auto character = support::utf8::decode_at(text, offset);
    const char32_t c = character.code_point;
    if (character.valid && (c <= 0x1f || (c >= 0x7f && c <= 0x9f))) return true;
    offset += character.length;
  }
  return false;
}

std::size_t character_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t offset = 0; offset < text.size(); ++count) {
    offset += support::utf8::decode_at(text, offset).length;
  }
  return count;
}

}  // namespace quorvanta::hosting
