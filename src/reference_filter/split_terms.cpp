/*
 * Cuts a text into the words between white space in one pass over its code points; bytes that do
 * not decode stay part of the word around them.
 */
#include "reference_filter/reference_filter.hpp"
#include "support/utf8.hpp"

namespace quorvanta::reference_filter {

std::vector<std::string> split_terms(std::string_view text) {
  std::vector<std::string> words;
  std::size_t word_start = 0;
  std::size_t offset = 0;
  while (offset < text.size()) {
    const auto decoded = support::utf8::decode_at(text, offset);
    if (decoded.valid && support::utf8::is_whitespace(decoded.code_point)) {
      // For "a  b" the second space finds offset 2 equal to word_start 2, so no empty word is
      // added.
      if (offset > word_start) words.emplace_back(text.substr(word_start, offset - word_start));
      word_start = offset + decoded.length;
    }
    offset += decoded.length;
  }
  if (text.size() > word_start) words.emplace_back(text.substr(word_start));
  return words;
}

}  // namespace quorvanta::reference_filter
