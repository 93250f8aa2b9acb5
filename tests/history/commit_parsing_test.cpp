/*
 * Checks the two parsers of Git's text output using strings built by hand, so no repository or
 * process is involved. parse_commits turns NUL-separated log records into summaries, attaches
 * labels by commit id and refuses the whole output if a record is malformed. parse_commit_stats is
 * lenient instead: it sums count lines under the latest commit line and passes over what it cannot
 * use.
 */
#include <gtest/gtest.h>

#include "history/cli_commits.hpp"
#include "history/commit_parsing.hpp"

namespace quorvanta::history {
namespace {

using namespace std::string_literals;

// A record is seven fields, each ended by a NUL, then a line feed, which therefore lands in front
// of the next record's id. The subject is fixed whatever the message says, so the tests can tell
// which field a value came from.
std::string record(std::string id, std::string parents, std::string time, std::string message) {
  return id + '\0' + parents + '\0' + "Ada" + '\0' + "ada@example.com" + '\0' + time + '\0' +
         "subject" + '\0' + message + '\0' + '\n';
}

TEST(ParseCommits, ReadsGitLogRecords) {
  const auto output = record("a1b2c3d4e5f6", "p1 p2", "1700000000", "subject\n\nbody\n") +
                      record("c9", "", "-5", "c\n\n");
  ReferenceLabelMap labels;
  labels["c9"].push_back({.kind = ReferenceKind::Tag, .name = "v1"});

  const auto commits = parse_commits(output, labels);
  ASSERT_TRUE(commits.has_value()) << commits.error().message();
  ASSERT_EQ(commits->size(), 2u);
  const auto& first = (*commits)[0];
  EXPECT_EQ(first.id, "a1b2c3d4e5f6");
  EXPECT_EQ(first.short_id, "a1b2c3d");
  EXPECT_EQ(first.parents, (std::vector<std::string>{"p1", "p2"}));
  EXPECT_EQ(first.author_name, "Ada");
  EXPECT_EQ(first.author_email, "ada@example.com");
  EXPECT_EQ(first.authored_at, 1700000000);
  EXPECT_EQ(first.subject, "subject");
  EXPECT_EQ(first.body, "subject\n\nbody");
  EXPECT_TRUE(first.references.empty());
  EXPECT_EQ(first.lane_count, 1u);

  const auto& second = (*commits)[1];
  EXPECT_EQ(second.id, "c9");  // its leading line feed is gone
  EXPECT_EQ(second.short_id, "c9");
  EXPECT_TRUE(second.parents.empty());
  EXPECT_EQ(second.authored_at, -5);
  EXPECT_EQ(second.body, "c");
  EXPECT_EQ(second.references, labels["c9"]);
}

TEST(ParseCommits, KeepsWhatOnlyLeadingLineFeedsAndTrailingLineFeedsTouch) {
  // The literal is split because a hex escape takes in every hex digit after it, and `abcdef`
  // would otherwise join the last one.
  const auto commits = parse_commits(record("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9" "abcdef", "", "+17",
                                            "\n\n  indented\r\n") +
                                         record("bad\xFF", "", "1", "x"),
                                     {});
  ASSERT_TRUE(commits.has_value());
  EXPECT_EQ((*commits)[0].short_id, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9" "abc");  // characters, not bytes
  EXPECT_EQ((*commits)[0].authored_at, 17);
  // Only line feeds are trimmed: the indent and the carriage return stay.
  EXPECT_EQ((*commits)[0].body, "  indented\r");
  // A byte that is not valid UTF-8 becomes the replacement character U+FFFD.
  EXPECT_EQ((*commits)[1].id, "bad\xEF\xBF\xBD");
}

TEST(ParseCommits, RefusesMalformedOutput) {
  EXPECT_EQ(parse_commits("", {})->size(), 0u);
  EXPECT_EQ(parse_commits(" \n\t", {})->size(), 0u);

  // Thirteen pieces once the white-space tail is dropped.
  const auto thirteen = "x" + std::string(12, '\0') + "\n";
  // Seven pieces make one whole record and leave six, one short of a second.
  EXPECT_EQ(parse_commits(thirteen, {}).error().message(), "Git failed: unexpected commit history output");

  // The last value is one above the largest signed 64-bit number. The smallest one, checked after
  // the loop, still fits.
  for (const std::string time : {"17 ", "", "-", "+", "1e3", "9223372036854775808"}) {
    EXPECT_EQ(parse_commits(record("a", "", time, "m"), {}).error().message(),
              "Git failed: invalid commit timestamp")
        << "time '" << time << "'";
  }
  EXPECT_EQ(parse_commits(record("a", "", "-9223372036854775808", "m"), {})->at(0).authored_at,
            INT64_MIN);
}

TEST(ParseCommitStats, SumsCountLinesUnderEachCommitLine) {
  const std::string a(40, 'a');
  const std::string b(40, 'B');
  const std::string sha256(64, 'c');
  // The first commit gets 3 + 2 added and 1 + 0 deleted, so {5, 1}: the binary file's dashes, the
  // line with an empty first column and the line with two columns add nothing. The 64-digit line
  // does not start a new commit, so 7 and 7 go to the second one.
  const auto counts = parse_commit_stats("9\t9\tbefore-any-commit\n" + a + "\r\n\n" +
                                         "-\t-\timage.png\n3\t1\tx\n+2\t0\ty\n\t4\tz\n5\tq\n" + b +
                                         "\n" + sha256 + "\n7\t7\tcounted-for-b\n");
  ASSERT_EQ(counts.size(), 2u);
  EXPECT_EQ(counts.at(a), (LineCounts{5, 1}));
  EXPECT_EQ(counts.at(b), (LineCounts{7, 7}));
}

}  // namespace
}  // namespace quorvanta::history
