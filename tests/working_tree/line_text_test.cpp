/*
 * Checks how a text is cut into lines that keep their own endings, and how replacing, splitting,
 * merging and moving those lines treats the endings. The operations change a line list in place
 * and take line numbers counted from 1. Most cases are table rows: the text is cut, the operation
 * runs, and the joined result or the error message is compared with one expected string.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "working_tree/line_list.hpp"
#include "working_tree/line_text_operations.hpp"

namespace quorvanta::working_tree::patch {
namespace {

// `value()` throws when the text is refused, so this helper is for valid UTF-8; the test of
// invalid bytes calls `text_lines` itself.
LineList lines_of(std::string_view text) { return text_lines(text).value(); }

// Turns success into "ok" so that a result can be compared as a string; a table row then needs one
// expected field for both outcomes.
std::string error_of(const std::expected<void, RepositoryError>& result) {
  return result ? std::string("ok") : result.error().message();
}

TEST(LineList, KeepsEveryTerminatorAndJoinsBack) {
  // The ending is part of the entry, and a last entry without one marks a text without a final
  // newline. Joining is therefore plain concatenation, and mixed endings survive.
  EXPECT_EQ(lines_of("a\nb\r\nc"), (LineList{"a\n", "b\r\n", "c"}));
  EXPECT_EQ(join_lines(lines_of("a\nb\r\nc")), "a\nb\r\nc");
  EXPECT_TRUE(lines_of("").empty());
  // A closing line feed ends its line and does not open another, empty one.
  EXPECT_EQ(lines_of("\n"), LineList{"\n"});
  EXPECT_EQ(line_ending("c\r"), "");
  // The bytes 0xFF and 0xFE cannot occur in UTF-8, so the whole text is refused and not just the
  // second line.
  const auto invalid = text_lines("a\n\xff\xfe\n");
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error().message(), "line actions require UTF-8 text files");
}

// The replacement "x" carries no ending; the replaced line supplies it. In "a\nc\r" the lone "\r"
// counts as text and goes away with the c, giving "a\nx". A number of 0 is refused like a missing
// one, while 4 in a three-line text has its own message.
TEST(LineList, ReplaceKeepsTheLinesOwnEnding) {
  struct Case {
    std::string_view text;
    std::optional<std::uint64_t> line;
    std::string_view expected;  // the text afterwards, or the error
  };
  const std::vector<Case> cases{
      {"a\r\nb\r\nc", 2, "a\r\nx\r\nc"},
      {"a\r\nb\r\nc", 3, "a\r\nb\r\nx"},
      {"a\nc\r", 2, "a\nx"},
      {"a\nb\nc", 0, "selected line has no file position"},
      {"a\nb\nc", std::nullopt, "selected line has no file position"},
      {"a\nb\nc", 4, "selected line is outside the file"},
  };
  for (const auto& [text, line, expected] : cases) {
    auto lines = lines_of(text);
    const auto result = replace_worktree_line(lines, line, "x");
    EXPECT_EQ(result ? join_lines(lines) : error_of(result), expected) << text;
  }
}

// Each operation on a text, written with its line-break bytes, gives the text
// afterwards or the refusal.
struct OperationCase {
  std::string_view name;
  std::string_view text;
  // Edits the list in place; the returned value says whether it was refused, not what the text
  // became.
  std::function<std::expected<void, RepositoryError>(LineList&)> operation;
  std::string_view expected;
};

TEST(LineTextOperations, SplitMergeAndMove) {
  // Names for the last argument of `move_text_line`, which says on which side of the target the
  // line lands.
  const auto after = true;
  const auto before = false;
  const std::vector<OperationCase> cases{
      {"split", "ab\n", [](auto& l) { return split_text_line(l, 1, "a", "b"); }, "a\nb\n"},
      {"split, empty right", "ab\n", [](auto& l) { return split_text_line(l, 1, "a", ""); },
       "a\n\n"},
      {"split keeps CR LF", "x\r\nab\r\n", [](auto& l) { return split_text_line(l, 2, "a", "b"); },
       "x\r\na\r\nb\r\n"},
      {"split beyond the end", "ab\n", [](auto& l) { return split_text_line(l, 2, "a", "b"); },
       "selected line is outside the file"},
      {"merge next takes the upper ending", "a\r\nb\n",
       [](auto& l) { return merge_text_line_with_next(l, 1, "ab"); }, "ab\r\n"},
      {"merge next before a last line without ending", "a\nb",
       [](auto& l) { return merge_text_line_with_next(l, 1, "ab"); }, "ab\n"},
      {"merge next on the last line", "a\nb\n",
       [](auto& l) { return merge_text_line_with_next(l, 2, "ab"); },
       "the last line cannot be merged with a next line"},
      {"merge next beyond the end", "a\nb\n",
       [](auto& l) { return merge_text_line_with_next(l, 3, "ab"); },
       "selected line is outside the file"},
      {"merge previous takes the lower ending", "a\r\nb\n",
       [](auto& l) { return merge_text_line_with_previous(l, 2, "ab"); }, "ab\n"},
      {"merge previous onto a last line without ending", "a\nb",
       [](auto& l) { return merge_text_line_with_previous(l, 2, "ab"); }, "ab"},
      {"merge previous on line 1 of an empty text", "",
       [](auto& l) { return merge_text_line_with_previous(l, 1, "ab"); },
       "the first line cannot be merged with a previous line"},
      {"move 1 after 3", "A\nB\nC\nD\n", [=](auto& l) { return move_text_line(l, 1, 3, after); },
       "B\nC\nA\nD\n"},
      {"move 1 before 3", "A\nB\nC\nD\n", [=](auto& l) { return move_text_line(l, 1, 3, before); },
       "B\nA\nC\nD\n"},
      {"move 4 before 2", "A\nB\nC\nD\n", [=](auto& l) { return move_text_line(l, 4, 2, before); },
       "A\nD\nB\nC\n"},
      {"move 4 after 2", "A\nB\nC\nD\n", [=](auto& l) { return move_text_line(l, 4, 2, after); },
       "A\nB\nD\nC\n"},
      {"move onto itself", "A\nB\n", [=](auto& l) { return move_text_line(l, 2, 2, before); },
       "A\nB\n"},
      {"move to a target beyond the end", "A\nB\n",
       [=](auto& l) { return move_text_line(l, 1, 3, after); },
       "selected line is outside the file"},
      {"move without a target", "A\nB\n",
       [=](auto& l) { return move_text_line(l, 1, 0, after); },
       "target line has no file position"},
  };
  for (const auto& [name, text, operation, expected] : cases) {
    // Cut again for each row, because the operation changes the list.
    auto lines = lines_of(text);
    const auto result = operation(lines);
    // The list is joined only after success; after a refusal the message is compared instead. The
    // row's name tells which case failed.
    EXPECT_EQ(result ? join_lines(lines) : error_of(result), expected) << name;
  }
}

// A last line without a line ending never joins the line that comes after it:
// the line that ends up inside the text gets a neighbour's ending.
TEST(LineTextOperations, InnerLinesAlwaysEnd) {
  // Splitting "ab" after "x\r\n" gives the upper half CR LF from x, and the lower half stays
  // unterminated as the new last line. With no neighbour to copy from, the ending is a line feed.
  // Moving C to the front gives it CR LF while B keeps its own, so the text now ends with a line
  // break. Moving A behind C ends C with a line feed.
  const std::vector<OperationCase> cases{
      {"split a last line without ending", "x\r\nab",
       [](auto& l) { return split_text_line(l, 2, "a", "b"); }, "x\r\na\r\nb"},
      {"split the only line, without ending", "ab",
       [](auto& l) { return split_text_line(l, 1, "a", "b"); }, "a\nb"},
      {"move the last line to the front", "A\r\nB\r\nC",
       [](auto& l) { return move_text_line(l, 3, 1, false); }, "C\r\nA\r\nB\r\n"},
      {"move a line after the last one", "A\nB\nC",
       [](auto& l) { return move_text_line(l, 1, 3, true); }, "B\nC\nA\n"},
  };
  for (const auto& [name, text, operation, expected] : cases) {
    auto lines = lines_of(text);
    const auto result = operation(lines);
    EXPECT_EQ(result ? join_lines(lines) : error_of(result), expected) << name;
  }
}

}  // namespace
}  // namespace quorvanta::working_tree::patch
