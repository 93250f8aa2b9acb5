/*
 * Turns the raw output of two Git commands into entries and contents, and gives up at the first
 * thing that does not fit. The listing is cut at separators: NUL between records, a tab before the
 * path, spaces within the head. The batch output is walked by its declared lengths instead,
 * because a blob may contain newlines or NULs of its own.
 */
#include "undo_actions/index/batch_formats.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>

#include "support/utf8.hpp"

namespace quorvanta::undo_actions::index {
namespace {

using repository::RepositoryError;

// A mode outside this set fails the whole listing, even on an entry whose stage would be left out.
constexpr std::array<std::string_view, 4> kModes{"100644", "100755", "120000", "160000"};

// Keeps empty fields, so n separators give n + 1 fields: a doubled space makes a wrong field
// count, and a final NUL makes one empty last record. The views point into `text`.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> fields;
  for (;;) {
    const auto at = text.find(separator);
    fields.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return fields;
    text.remove_prefix(at + 1);
  }
}

// SHA-1 names have 40 hex digits, SHA-256 names 64.
bool is_object_id(std::string_view text) {
  return (text.size() == 40 || text.size() == 64) && std::ranges::all_of(text, [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

// An unsigned decimal with an optional leading "+"; none on anything else or overflow.
std::optional<std::size_t> parse_size(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::size_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::size_t>(c - '0');
    // Tests before multiplying, so nothing wraps. Were the maximum 255, then 25 followed by 5
    // passes, as (255 - 5) / 10 is 25, while 25 followed by 6 fails, as 249 / 10 is 24.
    if (value > (std::numeric_limits<std::size_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

RepositoryError unsupported_snapshot() {
  return RepositoryError::git_failed(
      "Git returned an unsupported index snapshot; retry after checking the Git installation");
}

std::expected<std::vector<StageEntry>, RepositoryError> parse_stage_listing(
    std::string_view output) {
  std::vector<StageEntry> entries;
  if (output.empty()) return entries;
  // Without the final NUL the last path may be cut short and still look valid.
  if (output.back() != '\0') return std::unexpected(unsupported_snapshot());
  for (const auto record : split(output, '\0')) {
    if (record.empty()) continue;
    // The first tab ends the head, so a path may itself contain tabs.
    const auto tab = record.find('\t');
    if (tab == std::string_view::npos) return std::unexpected(unsupported_snapshot());
    const auto head = record.substr(0, tab);
    const auto path = record.substr(tab + 1);
    if (!support::utf8::is_valid(head) || path.empty()) {
      return std::unexpected(unsupported_snapshot());
    }
    const auto fields = split(head, ' ');
    if (fields.size() != 3 || std::ranges::find(kModes, fields[0]) == kModes.end() ||
        !is_object_id(fields[1]) || fields[2].size() != 1 || fields[2][0] < '0' ||
        fields[2][0] > '3') {
      return std::unexpected(unsupported_snapshot());
    }
    // Higher stages belong to an unresolved merge, so a conflicted path yields no entry.
    if (fields[2] != "0") continue;
    entries.push_back({std::string(fields[0]), std::string(fields[1]), std::string(path)});
  }
  return entries;
}

std::expected<std::vector<std::string>, RepositoryError> parse_batch_output(
    std::string_view output, const std::vector<std::string>& object_ids) {
  std::vector<std::string> contents;
  contents.reserve(object_ids.size());
  for (const auto& object_id : object_ids) {
    const auto line_end = output.find('\n');
    if (line_end == std::string_view::npos) return std::unexpected(unsupported_snapshot());
    const auto header = output.substr(0, line_end);
    if (!support::utf8::is_valid(header)) return std::unexpected(unsupported_snapshot());
    const auto fields = split(header, ' ');
    // Answers must come in request order. A `missing` answer has only two fields and fails here.
    if (fields.size() != 3 || fields[0] != object_id || fields[1] != "blob") {
      return std::unexpected(unsupported_snapshot());
    }
    const auto size = parse_size(fields[2]);
    output.remove_prefix(line_end + 1);
    // One byte must follow the content: size 3 needs "abc" plus a newline, 4 bytes. The length
    // test also keeps the index below in range.
    if (!size || output.size() <= *size || output[*size] != '\n') {
      return std::unexpected(unsupported_snapshot());
    }
    contents.emplace_back(output.substr(0, *size));
    output.remove_prefix(*size + 1);
  }
  // Leftover bytes mean more was answered than was asked.
  if (!output.empty()) return std::unexpected(unsupported_snapshot());
  return contents;
}

}  // namespace quorvanta::undo_actions::index
