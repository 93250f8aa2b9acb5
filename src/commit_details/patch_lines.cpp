/*
 * Turns the text of a patch into typed, numbered lines in one forward pass. A raw line first loses
 * its ending, then gets a kind, then takes its numbers from two running counters that the last
 * hunk header set. While that header's counts are unspent, the first character decides the kind;
 * otherwise prefixes of the content do. The first line that does not fit ends the hunk and is
 * judged again by its prefixes. The test for binary patches is separate and reads the text on its
 * own.
 */
#include "commit_details/patch_lines.hpp"

#include "commit_details/text_fields.hpp"
#include "support/utf8.hpp"

namespace quorvanta::commit_details::patch {
namespace {

struct Range {
  std::uint64_t start = 0;
  std::uint64_t count = 0;
};

// "-12,7" → {12, 7}; "-5" → {5, 1}; none when either number is unreadable.
std::optional<Range> parse_range(std::string_view segment, char marker) {
  const auto start = parse_range_start(segment, marker);
  if (!start) return std::nullopt;
  const auto comma = segment.find(',');
  // The unified format leaves out a count of one. Taking it as 0 would make the only line of that
  // side misfit and close the hunk early.
  if (comma == std::string_view::npos) return Range{*start, 1};
  const auto count = parse_unsigned(segment.substr(comma + 1));
  if (!count) return std::nullopt;
  return Range{*start, *count};
}

// Lines still expected in the hunk being read, by side.
struct HunkRemaining {
  std::uint64_t old_lines = 0;
  std::uint64_t new_lines = 0;
  // One side is enough: a new file's "@@ -0,0 +1,3 @@" gives {0, 3}, and the hunk stays open until
  // its three additions are read.
  [[nodiscard]] bool open() const { return old_lines > 0 || new_lines > 0; }
};

std::optional<HunkRemaining> hunk_remaining(std::string_view header) {
  const auto segments = split_whitespace(header);
  // The first segment must be exactly "@@". The "@@@" header of a combined merge diff is still a
  // Hunk line to patch_line_kind, but it opens no counts here and sets no line numbers in
  // parse_hunk_starts.
  if (segments.size() < 3 || segments[0] != "@@") return std::nullopt;
  const auto old_range = parse_range(segments[1], '-');
  const auto new_range = parse_range(segments[2], '+');
  // Both counts are needed, since a context line spends one of each.
  if (!old_range || !new_range) return std::nullopt;
  return HunkRemaining{old_range->count, new_range->count};
}

bool is_no_newline_marker(std::string_view content) {
  return content.size() >= 12 && content.starts_with("\\ No newline");
}

// The kind of a line read inside an open hunk, or none when the line does not
// fit the hunk's remaining counts (which closes the hunk).
std::optional<PatchLineKind> kind_in_hunk(std::string_view content, HunkRemaining& remaining) {
  if (content.empty()) return std::nullopt;
  switch (content.front()) {
    case ' ':
      // A context line stands on both sides, so it fits only while both have lines left.
      if (remaining.old_lines == 0 || remaining.new_lines == 0) return std::nullopt;
      --remaining.old_lines;
      --remaining.new_lines;
      return PatchLineKind::Context;
    case '+':
      if (remaining.new_lines == 0) return std::nullopt;
      --remaining.new_lines;
      return PatchLineKind::Addition;
    case '-':
      if (remaining.old_lines == 0) return std::nullopt;
      --remaining.old_lines;
      return PatchLineKind::Deletion;
    case '\\':
      // The marker is not a line of either file and spends no count. After the hunk's last line
      // the counts are already zero, and patch_line_kind recognises it instead.
      if (is_no_newline_marker(content)) return PatchLineKind::NoNewline;
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// A counter without a value stays without one, so lines below an unreadable header carry no number
// instead of a wrong one.
void advance(std::optional<std::uint64_t>& counter) {
  if (counter) ++*counter;
}

}  // namespace

std::string_view to_string(PatchLineKind kind) {
  switch (kind) {
    case PatchLineKind::Metadata:
      return "metadata";
    case PatchLineKind::Hunk:
      return "hunk";
    case PatchLineKind::Context:
      return "context";
    case PatchLineKind::Addition:
      return "addition";
    case PatchLineKind::Deletion:
      return "deletion";
    case PatchLineKind::NoNewline:
      return "noNewline";
  }
  return "metadata";
}

std::string_view to_string(PatchLineEnding ending) {
  switch (ending) {
    case PatchLineEnding::Lf:
      return "lf";
    case PatchLineEnding::CrLf:
      return "crLf";
    case PatchLineEnding::None:
      return "none";
  }
  return "none";
}

void to_json(Json& json, const PatchLine& line) {
  json = Json::object();
  json["kind"] = to_string(line.kind);
  json["content"] = line.content;
  // An absent side is written as null, so the key is there for every kind: an addition has no old
  // line, a deletion no new one, and a hunk header neither.
  json["oldLine"] = line.old_line ? Json(*line.old_line) : Json(nullptr);
  json["newLine"] = line.new_line ? Json(*line.new_line) : Json(nullptr);
  json["lineEnding"] = to_string(line.line_ending);
}

PatchLineKind patch_line_kind(std::string_view content) {
  if (content.empty()) return PatchLineKind::Metadata;
  if (content.starts_with("@@")) return PatchLineKind::Hunk;
  if (is_no_newline_marker(content)) return PatchLineKind::NoNewline;
  if (content.starts_with('+')) {
    // Outside a hunk, "+++ b/name" is a file header. The longer prefix has to be ruled out before
    // the line can pass as an addition; the same holds for "---" below.
    return content.starts_with("+++") ? PatchLineKind::Metadata : PatchLineKind::Addition;
  }
  if (content.starts_with('-')) {
    return content.starts_with("---") ? PatchLineKind::Metadata : PatchLineKind::Deletion;
  }
  if (content.starts_with(' ')) return PatchLineKind::Context;
  return PatchLineKind::Metadata;
}

std::optional<std::uint64_t> parse_range_start(std::string_view segment, char marker) {
  if (segment.empty() || segment.front() != marker) return std::nullopt;
  segment.remove_prefix(1);
  // Without a comma, find gives npos and substr takes all that is left, so "-5" with marker '-'
  // gives 5.
  return parse_unsigned(segment.substr(0, segment.find(',')));
}

HunkStarts parse_hunk_starts(std::string_view content) {
  const auto segments = split_whitespace(content);
  if (segments.empty() || segments[0] != "@@") return {};
  HunkStarts starts;
  // The sides are read independently: if one is unreadable, the other still numbers its lines,
  // although hunk_remaining then opens no hunk.
  if (segments.size() > 1) starts.old_start = parse_range_start(segments[1], '-');
  if (segments.size() > 2) starts.new_start = parse_range_start(segments[2], '+');
  return starts;
}

// For "@@ -3,2 +3,2 @@", " a", "-b", "+c": the header sets both counters to 3 and the counts to
// {2, 2}. " a" is old 3 and new 3, leaving {1, 1}; "-b" is old 4, leaving {0, 1}; "+c" is new 4,
// leaving {0, 0}, which closes the hunk.
std::vector<PatchLine> parse_patch_lines(std::string_view text) {
  std::vector<PatchLine> lines;
  std::optional<std::uint64_t> old_counter;
  std::optional<std::uint64_t> new_counter;
  HunkRemaining remaining;

  std::size_t offset = 0;
  while (offset < text.size()) {
    const auto feed = text.find('\n', offset);
    // The end lies past the line feed, so the ending is still in `raw` for the test below, and the
    // offset grows on each turn.
    const std::size_t end = feed == std::string_view::npos ? text.size() : feed + 1;
    std::string_view raw = text.substr(offset, end - offset);
    offset = end;

    PatchLine line;
    // CRLF is tested first because such a line also ends with a plain line feed; the other order
    // would leave the carriage return in the content.
    if (raw.size() >= 2 && raw.ends_with("\r\n")) {
      line.line_ending = PatchLineEnding::CrLf;
      raw.remove_suffix(2);
    } else if (raw.ends_with('\n')) {
      line.line_ending = PatchLineEnding::Lf;
      raw.remove_suffix(1);
    } else {
      line.line_ending = PatchLineEnding::None;
    }

    std::optional<PatchLineKind> kind;
    if (remaining.open()) {
      kind = kind_in_hunk(raw, remaining);
      // Clearing the counts keeps later lines from being read against a hunk that has ended. The
      // misfit line itself falls through to patch_line_kind, so an early "@@" line still starts
      // the next hunk.
      if (!kind) remaining = {};
    }
    line.kind = kind ? *kind : patch_line_kind(raw);

    switch (line.kind) {
      case PatchLineKind::Hunk: {
        const auto starts = parse_hunk_starts(raw);
        old_counter = starts.old_start;
        new_counter = starts.new_start;
        // A header whose counts cannot be read leaves the hunk closed, and the lines below it are
        // judged by content alone.
        remaining = hunk_remaining(raw).value_or(HunkRemaining{});
        break;
      }
      case PatchLineKind::Context:
        line.old_line = old_counter;
        line.new_line = new_counter;
        advance(old_counter);
        advance(new_counter);
        break;
      case PatchLineKind::Addition:
        line.new_line = new_counter;
        advance(new_counter);
        break;
      case PatchLineKind::Deletion:
        line.old_line = old_counter;
        advance(old_counter);
        break;
      case PatchLineKind::Metadata:
      case PatchLineKind::NoNewline:
        break;
    }
    line.content = std::string(raw);
    lines.push_back(std::move(line));
  }
  return lines;
}

bool is_binary_patch_text(std::string_view text) {
  for (auto line : split_lines(text)) {
    // Leading Unicode white space; the text is decoded UTF-8.
    std::size_t start = 0;
    while (start < line.size()) {
      const auto decoded = support::utf8::decode_at(line, start);
      // An invalid byte counts as content and ends the skipping.
      if (!decoded.valid || !support::utf8::is_whitespace(decoded.code_point)) break;
      start += decoded.length;
    }
    line.remove_prefix(start);
    // The match is at the start of the line, so an added or removed line that quotes one of these
    // phrases is not taken for one: its '+' or '-' comes first.
    if (line.starts_with("Binary files ") || line.starts_with("Binary file ") ||
        line.starts_with("GIT binary patch")) {
      return true;
    }
  }
  return false;
}

}  // namespace quorvanta::commit_details::patch
