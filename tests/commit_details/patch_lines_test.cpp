/*
 * Parses patch text and checks the kind, line numbers and ending of the resulting lines. Inside a
 * hunk, the counts in its header decide how long lines are taken as content; once they run out, a
 * line is judged by its first characters alone. The numbers start from the header's two ranges and
 * advance per side. The later tests call the smaller functions directly: the kind of a single
 * line, the starts in a hunk header, and the search for a binary patch.
 */
#include "commit_details/patch_lines.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvanta::commit_details::patch {
namespace {

using enum PatchLineKind;
using Numbers = std::pair<std::optional<std::uint64_t>, std::optional<std::uint64_t>>;

std::vector<PatchLineKind> kinds(const std::vector<PatchLine>& lines) {
  std::vector<PatchLineKind> result;
  for (const auto& line : lines) result.push_back(line.kind);
  return result;
}
// The first of each pair is the old side, the second the new; an empty side means the line has no
// number there.
std::vector<Numbers> numbers(const std::vector<PatchLine>& lines) {
  std::vector<Numbers> result;
  for (const auto& line : lines) result.emplace_back(line.old_line, line.new_line);
  return result;
}
constexpr auto none = std::nullopt;

TEST(PatchLines, NumbersAGitPatchWithHeadersHunksAndNoNewlineMarker) {
  // Captured from `git diff --no-ext-diff --no-color -M -C --unified=1`.
  const std::string text =
      "diff --git a/f.txt b/f.txt\n"
      "index 1111111..2222222 100644\n"
      "--- a/f.txt\n"
      "+++ b/f.txt\n"
      "@@ -2,3 +2,3 @@ heading\n"
      " two\n"
      "-three\n"
      "+THREE\n"
      " four\n"
      "@@ -9 +9 @@\n"
      "-nine\n"
      "\\ No newline at end of file\n"
      "+NINE\n"
      "\\ No newline at end of file\n";
  const auto lines = parse_patch_lines(text);
  EXPECT_EQ(kinds(lines),
            (std::vector{Metadata, Metadata, Metadata, Metadata, Hunk, Context, Deletion, Addition,
                         Context, Hunk, Deletion, NoNewline, Addition, NoNewline}));
  // Both counters start at 2 from "-2,3 +2,3". Context moves both, a deletion only the old and an
  // addition only the new, so "-three" is old 3, "+THREE" is new 3 and " four" is 4 on both. The
  // marker for a missing newline has no number and moves neither: "+NINE" is still new 9 after it.
  EXPECT_EQ(numbers(lines), (std::vector<Numbers>{{none, none},
                                                  {none, none},
                                                  {none, none},
                                                  {none, none},
                                                  {none, none},
                                                  {2, 2},
                                                  {3, none},
                                                  {none, 3},
                                                  {4, 4},
                                                  {none, none},
                                                  {9, none},
                                                  {none, none},
                                                  {none, 9},
                                                  {none, none}}));
  // The content keeps its leading sign; only the line ending is taken off.
  EXPECT_EQ(lines[2].content, "--- a/f.txt");
  EXPECT_EQ(lines[6].content, "-three");
  EXPECT_EQ(
      Json(lines[6]).dump(),
      R"({"kind":"deletion","content":"-three","oldLine":3,"newLine":null,"lineEnding":"lf"})");
}

TEST(PatchLines, LinesStartingLikeFileHeadersInsideAHunkAreContent) {
  // A removed "-- comment" and an added "++i;" print as "--- comment" and "+++i;".
  const std::string text =
      "--- a/q.sql\n"
      "+++ b/q.sql\n"
      "@@ -1,3 +1,3 @@\n"
      " select 1;\n"
      "--- comment\n"
      "+++i;\n"
      " end;\n"
      "diff --git a/r b/r\n"
      "--- a/r\n"
      "+++ b/r\n"
      "@@ -0,0 +1 @@\n"
      "+x\n";
  const auto lines = parse_patch_lines(text);
  // Three lines are due on each side. " select 1;" leaves 2 and 2, "--- comment" leaves 1 old,
  // "+++i;" leaves 1 new, and " end;" uses up both. The "--- a/r" that follows is therefore a file
  // header again, although it starts just like the removed comment.
  EXPECT_EQ(kinds(lines), (std::vector{Metadata, Metadata, Hunk, Context, Deletion, Addition,
                                       Context, Metadata, Metadata, Metadata, Hunk, Addition}));
  EXPECT_EQ(numbers(lines)[4], (Numbers{2, none}));
  EXPECT_EQ(numbers(lines)[5], (Numbers{none, 2}));
  EXPECT_EQ(numbers(lines)[6], (Numbers{3, 3}));
  EXPECT_EQ(numbers(lines)[11], (Numbers{none, 1}));
}

TEST(PatchLines, AHunkWhoseCountsRunOutEndsAtTheNextLineThatDoesNotFit) {
  // The header promises one line per side; the next header and content still read.
  const auto lines = parse_patch_lines("@@ -1 +1 @@\n-a\n+b\n@@ -5 +5 @@\n c\n+++d\n");
  // A range without a count means one line. After " c" nothing is left of the second hunk, so
  // "+++d" is read by its first characters as a file header and gets no number.
  EXPECT_EQ(kinds(lines), (std::vector{Hunk, Deletion, Addition, Hunk, Context, Metadata}));
  EXPECT_EQ(numbers(lines)[4], (Numbers{5, 5}));
  EXPECT_EQ(numbers(lines)[5], (Numbers{none, none}));
}

TEST(PatchLines, UnreadableHunkStartsLeaveLinesUnnumbered) {
  // The kinds are still known after an unreadable header, and the next readable one starts the
  // numbering afresh at 4 and 6.
  const auto lines = parse_patch_lines("@@ -x +y @@\n a\n-b\n+c\n@@ -4 +6 @@\n d\n");
  EXPECT_EQ(kinds(lines), (std::vector{Hunk, Context, Deletion, Addition, Hunk, Context}));
  EXPECT_EQ(numbers(lines),
            (std::vector<Numbers>{
                {none, none}, {none, none}, {none, none}, {none, none}, {none, none}, {4, 6}}));
}

TEST(PatchLines, KeepsLineEndingsApart) {
  const auto lines = parse_patch_lines("@@ -1,3 +1,3 @@\n a\r\n-b\r\r\n\r\n+c");
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[1].content, " a");
  EXPECT_EQ(lines[1].line_ending, PatchLineEnding::CrLf);
  // Only the last carriage return belongs to the line ending; the one before it is content.
  EXPECT_EQ(lines[2].content, "-b\r");
  EXPECT_EQ(lines[3].content, "");
  EXPECT_EQ(lines[3].line_ending, PatchLineEnding::CrLf);
  EXPECT_EQ(lines[3].kind, Metadata);
  EXPECT_EQ(lines[4].content, "+c");
  EXPECT_EQ(lines[4].line_ending, PatchLineEnding::None);
  EXPECT_EQ(lines[4].new_line, 2u);
  EXPECT_TRUE(parse_patch_lines("").empty());
  // A final line feed ends the last line and does not begin an empty one.
  EXPECT_EQ(parse_patch_lines("a\n").size(), 1u);
  EXPECT_EQ(parse_patch_lines("\n").front().line_ending, PatchLineEnding::Lf);
}

TEST(PatchLineKind, JudgesContentAlone) {
  // Three signs make a file header here, while one or two make an addition or deletion. The
  // newline marker must match through "newline"; cut by one letter it is metadata.
  const struct {
    std::string_view content;
    PatchLineKind kind;
  } cases[] = {
      {"", Metadata},
      {"@@ -1 +1 @@", Hunk},
      {"@@@ -1 -1 +1 @@@", Hunk},
      {"\\ No newline", NoNewline},
      {"\\ No newlin", Metadata},
      {"+", Addition},
      {"++", Addition},
      {"+++ b/x", Metadata},
      {"-", Deletion},
      {"--", Deletion},
      {"--- a/x", Metadata},
      {" ", Context},
      {"diff --git a/x b/x", Metadata},
      {"Binary files a/x and b/x differ", Metadata},
  };
  for (const auto& c : cases) EXPECT_EQ(patch_line_kind(c.content), c.kind) << c.content;
}

TEST(HunkStarts, ReadsBothRangesOrNothing) {
  // Any run of spaces or tabs separates the ranges, and one extra plus before the digits is
  // accepted. One side can be read while the other is not. 18446744073709551616 is one more than
  // 64 bits hold and gives nothing rather than wrapping to 0. A combined header with three signs
  // yields no starts, although it counts as a hunk line above.
  const struct {
    std::string_view header;
    HunkStarts starts;
  } cases[] = {
      {"@@ -12,7 +12,8 @@ fn main()", {12, 12}},
      {"@@ -1 +1 @@", {1, 1}},
      {"@@ -0,0 +1,3 @@", {0, 1}},
      {"@@  -+4,1\t++5 @@", {4, 5}},
      {"@@ -4", {4, std::nullopt}},
      {"@@@ -1,2 -1,2 +1,3 @@@", {}},
      {"@@-1 +1 @@", {}},
      {"@@ - +1 @@", {std::nullopt, 1}},
      {"@@ -1,2 -3 @@", {1, std::nullopt}},
      {"@@ -18446744073709551616 +1 @@", {std::nullopt, 1}},
      {"@@ --1 +1 @@", {std::nullopt, 1}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_hunk_starts(c.header), c.starts) << c.header;
  EXPECT_FALSE(parse_range_start("", '-'));
  EXPECT_FALSE(parse_range_start("-+", '-'));
  EXPECT_FALSE(parse_range_start("-,3", '-'));
  EXPECT_EQ(parse_range_start("+7,", '+'), 7u);
}

TEST(BinaryPatch, RecognisesGitsAnnouncementsOnAnyLine) {
  EXPECT_TRUE(
      is_binary_patch_text("diff --git a/b b/b\nindex 1..2\nBinary files a/b and b/b differ\n"));
  EXPECT_TRUE(is_binary_patch_text("x\r\n  GIT binary patch\r\n"));
  // A leading no-break space is skipped like other white space. The literal is split because the B
  // of "Binary" would otherwise be read as part of the hex escape.
  EXPECT_TRUE(
      is_binary_patch_text("\xC2\xA0"
                           "Binary file b has changed"));
  // A leading plus makes this patch content, not an announcement.
  EXPECT_FALSE(is_binary_patch_text("+Binary filesx\n"));
  EXPECT_FALSE(is_binary_patch_text("Binary files"));
  EXPECT_FALSE(is_binary_patch_text(""));
}

}  // namespace
}  // namespace quorvanta::commit_details::patch
