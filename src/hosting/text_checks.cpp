#include "hosting/text_checks.hpp"

#include <algorithm>
#include <string_view>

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

bool is_branch_or_tag_name(std::string_view name) {
  if (name.empty() || name == "@" || !support::utf8::is_valid(name)) return false;
  if (name.starts_with('-') || name.starts_with('/') || name.starts_with('.')) return false;
  if (name.ends_with('/') || name.ends_with('.') || name.ends_with(".lock")) return false;
  for (const std::string_view sequence : {"..", "//", "@{", "/.", ".lock/"}) {
    if (name.find(sequence) != std::string_view::npos) return false;
  }
  return std::none_of(name.begin(), name.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7f ||
           std::string_view("~^:?*[\\").find(c) != std::string_view::npos;
  });
}

std::size_t character_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t offset = 0; offset < text.size(); ++count) {
    offset += support::utf8::decode_at(text, offset).length;
  }
  return count;
}

}  // namespace quorvanta::hosting
