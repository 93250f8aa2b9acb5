/*
 * Feeds conflict-marker text to parse_conflict_blocks and small files to has_conflict_markers, and
 * checks what each finds. The parser cases share one table: each row gives a text, an optional
 * name for HEAD and the expected blocks as JSON. The rows run against one map of reference labels,
 * followed by a call with an empty map. The file cases need a temporary directory, because
 * has_conflict_markers takes a root and a path relative to it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/stand_in.hpp"
#include "support/temp_directory.hpp"
#include "working_tree/conflict_blocks.hpp"

namespace quorvanta::working_tree::conflict {
namespace {

using testing::write_file;

// Line numbers count from 1 and include both marker lines, so a block that opens the text and
// closes on its sixth line is 1 to 6. The two base arguments are Json so that a row can pass
// nullptr for a conflict without a common-ancestor section.
Json block(std::size_t index, std::uint32_t start, std::uint32_t end, std::string current_label,
           Json base_label, std::string incoming_label, std::string current, Json base,
           std::string incoming) {
  return {{"index", index},
          {"startLine", start},
          {"endLine", end},
          {"currentLabel", current_label},
          {"baseLabel", base_label},
          {"incomingLabel", incoming_label},
          {"current", current},
          {"base", base},
          {"incoming", incoming}};
}

// The rows abbreviate these names: "abcdef0" is the first seven digits of kFeatureTip and reads as
// "feature". Six digits, or seven followed by more text, stay as written.
const std::string kFeatureTip = "abcdef0123456789abcdef0123456789abcdef01";
const std::string kMergeHead = "1234567890123456789012345678901234567890";

TEST(ConflictBlocks, ParsedFromText) {
  struct Row {
    std::string name;
    std::string text;
    // Replaces a current label of HEAD, so "main" is expected in the first row. Without it HEAD
    // becomes "Current branch", the same as an empty label.
    std::optional<std::string> head_label;
    Json expected;
  };
  // A null base means the block had no ||||||| line, while an empty string means the section was
  // there without content. The row with unlabelled markers expects both: "" for its first block,
  // null for its second.
  const std::vector<Row> rows{
      {"HEAD and a branch name",
       "<<<<<<< HEAD\na\nb\n=======\nc\n>>>>>>> topic\n", "main",
       Json::array({block(0, 1, 6, "main", nullptr, "topic", "a\nb\n", nullptr, "c\n")})},
      {"common-ancestor section; a bare ||||||| line is content",
       "top\n<<<<<<< ours\n|||||||\nx\n||||||| base\ny\n=======\nz\n>>>>>>> theirs\nend",
       std::nullopt,
       Json::array({block(0, 2, 9, "ours", "base", "theirs", "|||||||\nx\n", "y\n", "z\n")})},
      {"eight equals signs separate, six do not",
       "<<<<<<< a\nx\n======\n========\ny\n>>>>>>> b", std::nullopt,
       Json::array({block(0, 1, 6, "a", nullptr, "b", "x\n======\n", nullptr, "y\n")})},
      {"carriage returns stay in the sides, never in labels",
       "<<<<<<< a\r\nx\r\n||||||| o\r\nw\r\n=======\r\ny\r\n>>>>>>> b\r\n", std::nullopt,
       Json::array({block(0, 1, 7, "a", "o", "b", "x\r\n", "w\r\n", "y\r\n")})},
      {"markers without a label, HEAD without a head label",
       "<<<<<<< \nx\n||||||| \n=======\ny\n>>>>>>> \n<<<<<<< HEAD\n=======\n>>>>>>> HEAD\n",
       std::nullopt,
       Json::array({block(0, 1, 6, "Current branch", nullptr, "Incoming branch", "x\n", "", "y\n"),
                    block(1, 7, 9, "Current branch", nullptr, "Incoming branch", "", nullptr,
                          "")})},
      {"abbreviated object names read as references",
       "<<<<<<< abcdef0\n=======\n>>>>>>> 1234567\n<<<<<<< abcdef\n=======\n>>>>>>> abcdef0 (x)\n",
       std::nullopt,
       Json::array({block(0, 1, 3, "feature", nullptr, "incoming", "", nullptr, ""),
                    block(1, 4, 6, "abcdef", nullptr, "abcdef0 (x)", "", nullptr, "")})},
      {"an opening marker with no separator after it is dropped",
       "<<<<<<< a\nx\n=======\ny\n>>>>>>> b\n<<<<<<< lone\nz\n", std::nullopt,
       Json::array({block(0, 1, 5, "a", nullptr, "b", "x\n", nullptr, "y\n")})},
      {"a separator without a closing marker ends the parse",
       "<<<<<<< a\n1\n=======\n2\n>>>>>>> b\n<<<<<<< c\n3\n=======\n4\n<<<<<<< d\n5\n", std::nullopt,
       Json::array({block(0, 1, 5, "a", nullptr, "b", "1\n", nullptr, "2\n")})},
      {"nested markers are content of the enclosing block",
       "<<<<<<< a\n<<<<<<< inner\n=======\nx\n>>>>>>> b\n>>>>>>> inner\n", std::nullopt,
       Json::array({block(0, 1, 5, "a", nullptr, "b", "<<<<<<< inner\n", nullptr, "x\n")})},
      {"runs of eight signs or seven without a space are no markers",
       "<<<<<<<< a\n<<<<<<<\n=======\n>>>>>>> b\n", std::nullopt, Json::array()},
  };
  const ReferenceLabels labels{{kFeatureTip, "feature"}, {kMergeHead, "incoming"}};
  for (const auto& row : rows) {
    // Comparing whole arrays also catches a surplus block, a wrong index or a wrong order.
    EXPECT_EQ(Json(parse_conflict_blocks(row.text, row.head_label, labels)), row.expected)
        << row.name;
  }
  // Without reference labels an abbreviated name stays as written.
  const auto plain = parse_conflict_blocks("<<<<<<< abcdef0\n=======\n>>>>>>> b\n", "main", {});
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0].current_label, "abcdef0");
}

TEST(ConflictBlocks, MarkersInAFile) {
  testing::TempDirectory root;
  write_file(root.path() / "complete", "intro\n<<<<<<< a\nx\n=======\ny\n>>>>>>> b\n");
  write_file(root.path() / "unclosed", "<<<<<<< a\nx\n=======\ny\n");
  write_file(root.path() / "plain", "nothing to see\n");
  std::filesystem::create_directories(root.path() / "directory");
  const std::vector<std::pair<std::string, bool>> rows{
      {"complete", true}, {"unclosed", false}, {"plain", false}, {"missing", false}};
  // The unclosed file has an opening marker and a separator but still answers false. A missing
  // file also answers false instead of an error.
  for (const auto& [path, expected] : rows) {
    const auto markers = has_conflict_markers(root.path(), path);
    // Tests that there is an answer; the answer itself is *markers on the next line.
    ASSERT_TRUE(markers) << path << ": " << markers.error().message();
    EXPECT_EQ(*markers, expected) << path;
  }
  const auto unreadable = has_conflict_markers(root.path(), "directory");
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().message(), "Is a directory (os error 21)");
}

}  // namespace
}  // namespace quorvanta::working_tree::conflict
