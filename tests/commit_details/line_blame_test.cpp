#include "commit_details/line_blame.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorvanta::commit_details::patch {
namespace {

const std::string kA(40, 'a');
const std::string kB = "0123456789ABCDEF0123456789abcdef01234567";

std::string record(std::string_view header, std::string_view author, std::string_view time,
                   std::string_view summary, std::string_view content) {
  return std::string(header) + "\nauthor " + std::string(author) +
         "\nauthor-mail <a@example.com>\nauthor-time " + std::string(time) +
         "\nauthor-tz +0000\ncommitter C\nsummary " + std::string(summary) +
         "\nboundary\nfilename f.txt\n\t" + std::string(content) + "\n";
}

TEST(LineBlameParsing, KeepsWantedLinesInOutputOrder) {
  const std::string text = record(kA + " 3 10 2", "Ann Lee", "1700000000", "Add things", "ten") +
                           record(kA + " 4 11", "Ann Lee", "1700000000", "Add things", "eleven") +
                           record("^" + kB + " 1 12 1", "Bo", "-5", "Root", "twelve");
  const auto lines = parse_line_blame(text, {12, 10});
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(Json(lines[0]).dump(),
            R"({"line":10,"originalLine":3,"commit":")" + kA +
                R"(","authorName":"Ann Lee","authoredAt":1700000000,"subject":"Add things"})");
  EXPECT_EQ(lines[1].commit, kB);  // boundary mark removed
  EXPECT_EQ(lines[1].authored_at, -5);
}

TEST(LineBlameParsing, ToleratesOddFieldsAndSkipsWhatIsNotAHeader) {
  const std::string text =
      // Not headers: short id, a final line number that is not a number.
      std::string(39, 'a') + " 1 1 1\nauthor X\n\tx\n" + kA + " 1 - 1\nauthor X\n\tx\n" +
      // An unreadable original line becomes 0, an empty author time stays 0.
      kA + " x +2\nauthor Carla\nauthor-time \nsummary S\n\tcontent\n" +
      // A content line that looks like a header is content, not a new record.
      kA + " 5 3\nauthor D\nauthor-time 9\nsummary T\n\t" + kA + " 1 7\n";
  const auto lines = parse_line_blame(text, {1, 2, 3, 7});
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].line, 2u);
  EXPECT_EQ(lines[0].original_line, 0u);
  EXPECT_EQ(lines[0].author_name, "Carla");
  EXPECT_EQ(lines[0].authored_at, 0);
  EXPECT_EQ(lines[1].line, 3u);
  EXPECT_EQ(lines[1].subject, "T");
}

// A subject written with CRLF keeps its carriage return, as Git prints it
// (and as the history shows %s); the content line's own CR ends nothing either.
TEST(LineBlameParsing, KeepsACarriageReturnThatGitGives) {
  const auto lines =
      parse_line_blame(record(kA + " 1 1 1", "Ann", "1", "Fix thing\r", "crlf content\r"), {1});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].subject, "Fix thing\r");
  EXPECT_EQ(lines[0].author_name, "Ann");
}

}  // namespace
}  // namespace quorvanta::commit_details::patch
