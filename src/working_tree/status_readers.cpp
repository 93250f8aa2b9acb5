/*
 * Turns the NUL-separated bytes that Git prints into entries, index facts, path sets and line
 * counts. Most of the parsers first cut the output into views of the caller's buffer and then copy
 * what they keep, so the results do not depend on that buffer. The status parsers step through
 * records by position, because a rename takes the piece after it as its old path. They stop at the
 * first malformed record, while the gitlink and numstat readers pass over records they cannot use.
 */
#include "working_tree/status_readers.hpp"

#include <algorithm>
#include <array>
#include <charconv>

#include "support/revision_text.hpp"
#include "support/utf8.hpp"

namespace quorvanta::working_tree::status {
namespace {

using repository::RepositoryError;
using support::utf8::decode_lossy;

// Decodes lossily because the record quoted in the message may hold a path that is not UTF-8.
RepositoryError malformed(std::string_view record) {
  return RepositoryError::git_failed("unexpected working-tree status record: " +
                                     decode_lossy(record));
}

// The views point into `output`, which must outlive them. Empty pieces are dropped, so "a\0\0b"
// gives "a" and "b", and callers may read the first byte of a piece without a size check. A last
// piece without its NUL is kept.
std::vector<std::string_view> pieces(std::string_view output) {
  std::vector<std::string_view> result;
  while (!output.empty()) {
    const auto end = output.find('\0');
    const auto piece = output.substr(0, end);
    if (!piece.empty()) result.push_back(piece);
    if (end == std::string_view::npos) break;
    output.remove_prefix(end + 1);
  }
  return result;
}

// Splits at single spaces into at most `limit` fields; the last keeps the rest.
std::vector<std::string_view> fields(std::string_view text, std::size_t limit) {
  std::vector<std::string_view> result;
  // With a limit of 9 the loop stops after eight cuts, so a path "a b.txt" in the ninth field
  // keeps its space. Text with too few spaces gives fewer fields, which the callers detect by the
  // count.
  while (result.size() + 1 < limit) {
    const auto space = text.find(' ');
    if (space == std::string_view::npos) break;
    result.push_back(text.substr(0, space));
    text.remove_prefix(space + 1);
  }
  result.push_back(text);
  return result;
}

// In UTF-8 the second and later bytes of a character have the form 10xxxxxx, which the mask 0xC0
// singles out: 0xA9 gives 0x80, the letter 'a' gives 0x40.
bool continuation_byte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// Drops the code and the byte after it, so "? a.txt" gives "a.txt". A continuation byte at
// position 2 means the cut would fall inside a character, and the record is refused.
std::optional<std::string> path_after_code(std::string_view record) {
  if (record.size() < 2) return std::nullopt;
  if (record.size() > 2 && continuation_byte(record[2])) return std::nullopt;
  return std::string(record.substr(std::min<std::size_t>(2, record.size())));
}

// Needed for porcelain v1 alone, since v2 gives unmerged paths a record type of their own. AA and
// DD are listed because looking for a U would miss them.
bool conflict_code(std::string_view xy) {
  for (std::string_view code : {"AA", "AU", "DD", "DU", "UA", "UD", "UU"}) {
    if (xy == code) return true;
  }
  return false;
}

// std::from_chars takes no leading '+', so one is removed first. The number must fill the whole
// text: "12" gives 12, while "12x", "-", an empty text and 4294967296, one past the 32-bit range,
// give nothing.
std::optional<std::uint32_t> parse_count(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// What a "1" or "2" record's XY code, index mode and index id say of the
// path's stage-0 entry; nothing when they say nothing certain.
std::optional<std::optional<IndexSide>> index_side(std::string_view xy, std::string_view mode,
                                                   std::string_view object_id) {
  // The gitlink mode 160000 is left out on purpose, so a submodule's index side stays unstated.
  constexpr std::array<std::string_view, 3> kBlobModes{"100644", "100755", "120000"};
  if (std::ranges::find(kBlobModes, mode) != kBlobModes.end() && support::revision_text::is_object_id(object_id)) {
    return std::optional(IndexSide{std::string(mode), std::string(object_id)});
  }
  // The inner empty optional says that the index holds no entry; the outer empty one says that
  // nothing is known. Mode 000000 alone does not prove absence, because an intent-to-add entry
  // shows it too, so the index column must also say D.
  if (mode == "000000" && xy.starts_with('D')) return std::optional<IndexSide>();
  return std::nullopt;
}

}  // namespace

// Runs the fuller parser and drops the index part, so both functions accept and refuse the same
// records.
std::expected<std::vector<WorkingTreeEntry>, RepositoryError> parse_porcelain_v2(
    std::string_view output) {
  auto parsed = parse_porcelain_v2_with_index(output);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  return std::move(parsed->entries);
}

std::expected<PorcelainV2, RepositoryError> parse_porcelain_v2_with_index(
    std::string_view output) {
  const auto records = pieces(output);
  std::vector<WorkingTreeEntry> entries;
  IndexSides index;
  // Reads the path from entries.back(), so it must be called after the record's entry has been
  // pushed.
  const auto note_index = [&](std::string_view xy, std::string_view mode,
                              std::string_view object_id) {
    if (auto side = index_side(xy, mode, object_id)) {
      index.insert_or_assign(entries.back().path, std::move(*side));
    }
  };
  for (std::size_t at = 0; at < records.size(); ++at) {
    // Paths keep Git's bytes (a name need not be UTF-8); only the codes are text.
    const auto raw = records[at];
    const std::string_view record = raw;
    switch (record.front()) {
      case '?':
      case '!': {
        auto path = path_after_code(raw);
        if (!path) return std::unexpected(malformed(raw));
        entries.push_back(record.front() == '?' ? untracked_entry(std::move(*path))
                                                : ignored_entry(std::move(*path)));
        // Stored as a known absence, which differs from leaving the path out of the map.
        index.insert_or_assign(entries.back().path, std::nullopt);
        break;
      }
      case '1': {
        // The path is the ninth field, parts[8]; parts[4] is the index mode and parts[7] the index
        // object id.
        const auto parts = fields(record, 9);
        if (parts.size() != 9) return std::unexpected(malformed(raw));
        entries.push_back(
            tracked_entry(std::string(parts[8]), std::nullopt, parts[1], parts[2], false));
        note_index(parts[1], parts[4], parts[7]);
        break;
      }
      case '2': {
        // The rename or copy score is one field more than in a "1" record and moves the path to
        // parts[9]. The old path is the next piece; ++at consumes it, or the loop would read it as
        // a record.
        const auto parts = fields(record, 10);
        if (parts.size() != 10 || at + 1 >= records.size()) return std::unexpected(malformed(raw));
        entries.push_back(tracked_entry(std::string(parts[9]), std::string(records[++at]),
                                        parts[1], parts[2], false));
        note_index(parts[1], parts[4], parts[7]);
        break;
      }
      case 'u': {
        // An unmerged path has entries at higher stages instead of one at stage 0, so nothing is
        // noted for the index.
        const auto parts = fields(record, 11);
        if (parts.size() != 11) return std::unexpected(malformed(raw));
        entries.push_back(
            tracked_entry(std::string(parts[10]), std::nullopt, parts[1], parts[2], true));
        break;
      }
      // Header lines starting with '#' end here too, so the status must be run without options
      // that print them, such as --branch.
      default:
        return std::unexpected(malformed(raw));
    }
  }
  return PorcelainV2{std::move(entries), std::move(index)};
}

std::expected<std::vector<WorkingTreeEntry>, RepositoryError> parse_porcelain_v1(
    std::string_view output) {
  const auto records = pieces(output);
  std::vector<WorkingTreeEntry> entries;
  for (std::size_t at = 0; at < records.size(); ++at) {
    const auto raw = records[at];
    // Two code letters, a space and at least one byte of path make four.
    if (raw.size() < 4 || raw[2] != ' ') return std::unexpected(malformed(raw));
    const auto xy = raw.substr(0, 2);
    auto path = std::string(raw.substr(3));
    if (xy == "??") {
      entries.push_back(untracked_entry(std::move(path)));
      continue;
    }
    if (xy == "!!") {
      entries.push_back(ignored_entry(std::move(path)));
      continue;
    }
    std::optional<std::string> old_path;
    // The letter may stand in either column. With -z the new path comes first and the old one
    // follows as the next piece.
    if (xy.find_first_of("RC") != std::string_view::npos) {
      if (at + 1 >= records.size()) return std::unexpected(malformed(raw));
      old_path = std::string(records[++at]);
    }
    // Porcelain v1 has no submodule field, so the v2 text for "not a submodule" is passed.
    entries.push_back(tracked_entry(std::move(path), std::move(old_path), decode_lossy(xy), "N...",
                                    conflict_code(xy)));
  }
  return entries;
}

std::unordered_set<std::string> gitlink_paths(std::string_view output) {
  std::unordered_set<std::string> paths;
  for (const auto piece : pieces(output)) {
    if (!piece.starts_with("160000 ")) continue;
    // The search starts after the seven bytes of "160000 " and takes the first tab, so a tab
    // within the path stays part of it. A path listed at several stages appears once in the set.
    const auto tab = piece.find('\t', 7);
    if (tab == std::string_view::npos) continue;
    paths.insert(std::string(piece.substr(tab + 1)));
  }
  return paths;
}

// Copies the bytes unchanged.
std::vector<std::string> nul_separated_paths(std::string_view output) {
  std::vector<std::string> paths;
  for (const auto piece : pieces(output)) paths.emplace_back(piece);
  return paths;
}

std::vector<NumstatLine> parse_numstat(std::string_view output) {
  std::vector<NumstatLine> lines;
  while (!output.empty()) {
    const auto end = output.find('\0');
    const auto record = output.substr(0, end);
    // The end needs its own case: npos + 1 wraps to 0, and the same text would be read again
    // without end.
    output = end == std::string_view::npos ? std::string_view{} : output.substr(end + 1);
    const auto first = record.find('\t');
    if (first == std::string_view::npos) continue;
    const auto second = record.find('\t', first + 1);
    if (second == std::string_view::npos) continue;
    // For "3\t1\ta.txt" the tabs are at 1 and 3, which gives 3 additions, 1 deletion and the path
    // "a.txt".
    NumstatLine line{std::string(record.substr(second + 1)), parse_count(record.substr(0, first)),
                     parse_count(record.substr(first + 1, second - first - 1))};
    if (line.path.empty()) {
      // A rename or copy: the old path and the new one follow as items of
      // their own; the entry is known by the new one.
      const auto old_end = output.find('\0');
      // A rename cut off before its old path ends is dropped, and reading stops with the lines
      // found so far.
      if (old_end == std::string_view::npos) break;
      output.remove_prefix(old_end + 1);
      const auto new_end = output.find('\0');
      line.path = support::utf8::decode_lossy(output.substr(0, new_end));
      output = new_end == std::string_view::npos ? std::string_view{} : output.substr(new_end + 1);
    } else {
      line.path = support::utf8::decode_lossy(line.path);
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace quorvanta::working_tree::status
