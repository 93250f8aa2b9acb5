/*
 * Cuts Git output into fields, lines and segments and reads strict decimals from them. The
 * splitters return views into the caller's text, which must outlive them, while the field
 * functions return strings of their own. The number readers accept a text only as a whole, so
 * anything left over after the digits makes them return none.
 */
#include "commit_details/text_fields.hpp"

#include <charconv>

#include "support/utf8.hpp"

namespace quorvanta::commit_details {

namespace {

std::string_view without_leading_line_feeds(std::string_view bytes) {
  const auto first = bytes.find_first_not_of('\n');
  // With nothing but line feeds, or no bytes, the search gives npos and the result is an empty
  // view: "\n\nab" gives "ab" and "\n\n" gives "".
  return bytes.substr(first == std::string_view::npos ? bytes.size() : first);
}

}  // namespace

std::string text_field(std::string_view bytes) {
  return support::utf8::decode_lossy(without_leading_line_feeds(bytes));
}

std::string path_field(std::string_view bytes) {
  return std::string(without_leading_line_feeds(bytes));
}

std::optional<std::string> non_empty_field(std::string_view bytes) {
  std::string text = text_field(bytes);
  // Emptiness is tested after the line feeds are gone, so "\n" gives none, but a single space is
  // kept as text.
  if (text.empty()) return std::nullopt;
  return text;
}

std::expected<std::int64_t, RepositoryError> parse_timestamp(std::string_view bytes) {
  if (auto value = parse_signed(text_field(bytes))) return *value;
  return std::unexpected(RepositoryError::git_failed("invalid commit timestamp"));
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t offset = 0;
  while (offset < text.size()) {
    const auto feed = text.find('\n', offset);
    const auto end = feed == std::string_view::npos ? text.size() : feed;
    std::string_view line = text.substr(offset, end - offset);
    // A carriage return goes only together with a line feed: "a\r\nb\r" gives "a" and "b\r".
    if (feed != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    // For a last line without a line feed this lands one past the size, which the loop test
    // handles.
    offset = end + 1;
  }
  return lines;
}

std::vector<std::string_view> split_whitespace(std::string_view text) {
  std::vector<std::string_view> segments;
  std::size_t offset = 0;
  std::size_t segment_start = std::string_view::npos;
  while (offset < text.size()) {
    const auto decoded = support::utf8::decode_at(text, offset);
    // An invalid byte is not white space, so it stays inside its segment.
    const bool space = decoded.valid && support::utf8::is_whitespace(decoded.code_point);
    if (space && segment_start != std::string_view::npos) {
      segments.push_back(text.substr(segment_start, offset - segment_start));
      segment_start = std::string_view::npos;
    } else if (!space && segment_start == std::string_view::npos) {
      segment_start = offset;
    }
    offset += decoded.length;
  }
  // A segment that runs to the end of the text meets no white space to close it.
  if (segment_start != std::string_view::npos) segments.push_back(text.substr(segment_start));
  return segments;
}

std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
  // std::from_chars does not accept a plus sign, so it is removed first. The digit test below then
  // refuses "++5" and "+-5".
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The error covers overflow, such as 18446744073709551616; the end test covers leftovers, as in
  // "12a".
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::int64_t> parse_signed(std::string_view text) {
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    // With the plus gone, from_chars would read "-5" out of "+-5", so a second sign has to be
    // refused here.
    if (text.starts_with('-')) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace quorvanta::commit_details
