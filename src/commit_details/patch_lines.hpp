#pragma once
// Patch text as numbered lines: the common form of every file diff the
// interface shows (commits, comparisons, the working tree, stashes, pull
// requests), and the test for Git's binary patches.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.hpp"

namespace quorvanta::commit_details::patch {

enum class PatchLineKind { Metadata, Hunk, Context, Addition, Deletion, NoNewline };
enum class PatchLineEnding { Lf, CrLf, None };

struct PatchLine {
  PatchLineKind kind = PatchLineKind::Metadata;
  std::string content;  // marker included, line ending excluded
  std::optional<std::uint64_t> old_line;
  std::optional<std::uint64_t> new_line;
  PatchLineEnding line_ending = PatchLineEnding::Lf;

  friend bool operator==(const PatchLine&, const PatchLine&) = default;
};

std::string_view to_string(PatchLineKind kind);
std::string_view to_string(PatchLineEnding ending);
void to_json(Json& json, const PatchLine& line);

// One line per line of the text. Inside a hunk, lines are read against the
// counts of its "@@" header, so an added "++x" or a removed "-- x" stays an
// addition or a deletion with its line number; elsewhere the kind comes from
// the content alone.
std::vector<PatchLine> parse_patch_lines(std::string_view text);

// The kind of a line judged from its content alone, as outside a hunk.
PatchLineKind patch_line_kind(std::string_view content);

struct HunkStarts {
  std::optional<std::uint64_t> old_start;
  std::optional<std::uint64_t> new_start;
  friend bool operator==(const HunkStarts&, const HunkStarts&) = default;
};
// The old and new start lines of a "@@ -a,b +c,d @@" header.
HunkStarts parse_hunk_starts(std::string_view content);

// The start of one range ("-12,7" with marker '-' gives 12).
std::optional<std::uint64_t> parse_range_start(std::string_view segment, char marker);

// True when a line of the text, its leading white space ignored, announces a
// binary patch ("Binary files ", "Binary file ", "GIT binary patch").
bool is_binary_patch_text(std::string_view text);

}  // namespace quorvanta::commit_details::patch
