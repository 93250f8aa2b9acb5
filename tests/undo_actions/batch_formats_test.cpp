#include "undo_actions/index/batch_formats.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorvanta::undo_actions::index {
namespace {

using namespace std::string_literals;

const std::string kId(40, 'a');
const std::string kOther = "0123456789ABCDEFabcdef0123456789abcdef01";

// A path is Git's bytes: a name that is not UTF-8 is listed like any other.
TEST(StageListing, KeepsStageZeroEntriesInOrder) {
  const auto listing = "100644 "s + kId + " 0\tb.txt\0"s + "100755 "s + kOther + " 0\tdir/a b\0"s +
                       "100644 "s + kId + " 2\tconflict\0"s + "160000 "s + std::string(64, 'f') +
                       " 0\tsub\0"s + "100644 "s + kId + " 0\tcaf\xe9\0"s;
  const auto entries = parse_stage_listing(listing);
  ASSERT_TRUE(entries) << entries.error().message();
  ASSERT_EQ(entries->size(), 4u);
  EXPECT_EQ((*entries)[3].path, "caf\xe9");
  EXPECT_EQ((*entries)[0].path, "b.txt");
  EXPECT_EQ((*entries)[1].mode, "100755");
  EXPECT_EQ((*entries)[1].object_id, kOther);
  EXPECT_EQ((*entries)[1].path, "dir/a b");
  EXPECT_EQ((*entries)[2].path, "sub");
  EXPECT_TRUE(parse_stage_listing("")->empty());
}

TEST(StageListing, RefusesEveryBrokenRecord) {
  const std::vector<std::string> listings{
      "100644 "s + kId + " 0\ta",                      // no final NUL
      "100644 "s + kId + " 0 a\0"s,                    // no TAB
      "100644 "s + kId + "  0\ta\0"s,                  // four fields
      "100664 "s + kId + " 0\ta\0"s,                   // unknown mode
      "100644 "s + kId.substr(1) + " 0\ta\0"s,         // short object id
      "100644 "s + std::string(40, 'g') + " 0\ta\0"s,  // not hexadecimal
      "100644 "s + kId + " 4\ta\0"s,                   // stage out of range
      "100644 "s + kId + " 00\ta\0"s,                  // two-character stage
      "100644 "s + kId + " 0\t\0"s,                    // empty path
  };
  for (const auto& listing : listings) {
    SCOPED_TRACE(listing);
    const auto entries = parse_stage_listing(listing);
    ASSERT_FALSE(entries);
    EXPECT_EQ(
        entries.error().message(),
        "Git failed: Git returned an unsupported index snapshot; retry after checking the Git "
        "installation");
  }
}

TEST(BatchOutput, ReadsLengthDelimitedContents) {
  const auto output = kId + " blob 4\nab\nc\n"s + kOther + " blob +0\n\n"s;
  const auto contents = parse_batch_output(output, {kId, kOther});
  ASSERT_TRUE(contents) << contents.error().message();
  EXPECT_EQ(*contents, (std::vector<std::string>{"ab\nc", ""}));
}

TEST(BatchOutput, RefusesEveryBrokenAnswer) {
  const std::vector<std::string> outputs{
      kId + " missing\n",                          // two fields, as Git prints for a missing object
      kOther + " blob 1\nx\n",                     // another object id
      kId + " tree 1\nx\n",                        // not a blob
      kId + " blob -1\nx\n",                       // signed size
      kId + " blob +\nx\n",                        // lone sign
      kId + " blob \nx\n",                         // empty size
      kId + " blob 99999999999999999999999\nx\n",  // overflow
      kId + " blob 2\nx\n",                        // shorter than announced
      kId + " blob 1\nxy",                         // no line feed after the contents
      kId + " blob 1\nx\nextra",                   // bytes left over
      kId + " blob 1",                             // header without line end
  };
  for (const auto& output : outputs) {
    SCOPED_TRACE(output);
    const auto contents = parse_batch_output(output, {kId});
    ASSERT_FALSE(contents);
    EXPECT_EQ(contents.error(), unsupported_snapshot());
  }
}

}  // namespace
}  // namespace quorvanta::undo_actions::index
