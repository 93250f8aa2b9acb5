/*
 * Cuts a file's bytes into lines that keep their terminators and puts them together again, so that
 * changing one line leaves the bytes of the others alone. line_position turns a 1-based line
 * number into an index and is also the range check that replace_worktree_line relies on.
 */
#include "working_tree/line_list.hpp"

#include "support/utf8.hpp"

namespace quorvanta::working_tree::patch {

std::expected<LineList, RepositoryError> text_lines(std::string_view bytes) {
  if (!support::utf8::is_valid(bytes)) {
    return std::unexpected(RepositoryError::refused("line actions require UTF-8 text files"));
  }
  LineList lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const auto feed = bytes.find('\n', start);
    // The line feed stays with its line: "a\nb" gives "a\n" and "b", and "a\n" gives a single line
    // with no empty one after it.
    const auto end = feed == std::string_view::npos ? bytes.size() : feed + 1;
    lines.emplace_back(bytes.substr(start, end - start));
    start = end;
  }
  return lines;
}

std::string join_lines(const LineList& lines) {
  std::string text;
  std::size_t size = 0;
  for (const auto& line : lines) size += line.size();
  text.reserve(size);
  for (const auto& line : lines) text += line;
  return text;
}

std::string_view line_ending(std::string_view line) {
  // CR LF is tested first, because such a line also ends with LF and the shorter answer would
  // leave the CR in the text.
  if (line.size() >= 2 && line.ends_with("\r\n")) return line.substr(line.size() - 2);
  if (line.ends_with('\n')) return line.substr(line.size() - 1);
  return {};
}

std::string_view line_text(std::string_view line) {
  line.remove_suffix(line_ending(line).size());
  return line;
}

std::expected<std::size_t, RepositoryError> line_position(const LineList& lines,
                                                          std::optional<std::uint64_t> number) {
  if (!number || *number == 0) {
    return std::unexpected(RepositoryError::refused("selected line has no file position"));
  }
  if (*number > lines.size()) {
    return std::unexpected(RepositoryError::refused("selected line is outside the file"));
  }
  return static_cast<std::size_t>(*number - 1);
}

std::expected<void, RepositoryError> replace_worktree_line(LineList& lines,
                                                           std::optional<std::uint64_t> number,
                                                           std::string_view text) {
  auto position = line_position(lines, number);
  if (!position) return std::unexpected(std::move(position.error()));
  auto& line = lines[*position];
  // line_ending returns a view into this same line, so the new text is built in full before the
  // assignment replaces it.
  line = std::string(text) + std::string(line_ending(line));
  return {};
}

}  // namespace quorvanta::working_tree::patch
