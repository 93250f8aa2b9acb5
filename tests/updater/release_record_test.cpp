/*
 * Checks that a release record has exactly one accepted spelling. A known record is rendered,
 * compared with literal text, parsed and rendered again; then variants of that text, each with one
 * departure, must be refused with the matching problem.
 */
#include <gtest/gtest.h>

#include "updater/record_text.hpp"
#include "updater/release_record.hpp"

namespace quorvanta::updater {
namespace {

// Only the canonical text is a record: every signed byte has one reading.
TEST(ReleaseRecord, ReadsOnlyTheCanonicalText) {
  const ReleaseRecord record{"1.2.0", "stable", "linux", "x86_64", 4096, std::string(64, 'a')};
  const std::string text = canonical_text(record);
  // The literal pins the format itself, which a round trip alone would not do if writer and parser
  // shared a mistake.
  EXPECT_EQ(text,
            "quorvanta release record 1\nversion=1.2.0\nchannel=stable\nplatform=linux\narch=x86_64\n"
            "size=4096\nsha256=" + std::string(64, 'a') + "\n");
  auto read = parse_release_record(text);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(canonical_text(*read), text);

  // Changes the first occurrence only, so replacing "\n" touches just the heading line. `from`
  // must occur in the text, or `replace` throws.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string changed = text;
    changed.replace(changed.find(from), from.size(), to);
    return changed;
  };
  struct Case {
    std::string text;
    const char* problem;
  };
  for (const Case& c : {
           Case{text.substr(0, text.size() - 1), "`sha256` is missing"},
           Case{replaced("record 1", "record 2"), "it does not begin with"},
           Case{replaced("size=4096", "size=04096"), "`size` is not a positive whole number"},
           Case{replaced("size=4096", "size=+4096"), "`size` is not a positive whole number"},
           Case{replaced("size=4096", "size=0"), "`size` is not a positive whole number"},
           Case{replaced("version=1.2.0", "version=1.2.0-rc"), "`version` is not a version number"},
           Case{replaced("channel=stable\nplatform=linux", "platform=linux\nchannel=stable"), "line 3 is not `channel`"},
           Case{replaced("channel=stable", "channel="), "`channel` is empty or not printable"},
           Case{replaced("channel=stable", "channel=st\table"), "`channel` is empty or not printable"},
           Case{replaced("\n", "\r\n"), "it does not begin with"},
           Case{text + "\n", "it goes on after `sha256`"},
       }) {
    SCOPED_TRACE(c.text);
    auto refused = parse_release_record(c.text);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with(c.problem)) << refused.error();
  }
}

}  // namespace
}  // namespace quorvanta::updater
