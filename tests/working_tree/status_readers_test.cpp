/*
 * Feeds hand-written, NUL-separated Git output to the status parsers and compares what comes back,
 * so no repository or Git process is involved. The two porcelain tests are tables: each row goes
 * through one helper that turns a parsed list or an error into a single Json value, which is
 * matched against a value built by the entry helpers. The last test checks the gitlink and numstat
 * readers directly. The tests share only constants, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <string>

#include "working_tree/status_readers.hpp"

namespace quorvanta::working_tree::status {
namespace {

using namespace std::string_literals;

// A failed parse becomes a Json string and a successful one a Json array, so one equality check
// per row covers both outcomes and a wrong outcome shows up as a mismatch.
Json entries_json(std::string_view output, bool v2) {
  auto entries = v2 ? parse_porcelain_v2(output) : parse_porcelain_v1(output);
  if (!entries) return entries.error().message();
  return Json(*entries);
}

struct Row {
  std::string name;
  // Literals here need the s suffix: a plain C string would end at its first NUL and lose the
  // record separators.
  std::string output;
  // path, oldPath, indexStatus, worktreeStatus, staged, unstaged, untracked,
  // conflicted, ignored, submodule of each entry; or the error text.
  Json expected;
};

// x and y are Json rather than strings so that an unchanged column can be null: ".M" in v2 gives
// null and "M".
Json entry(std::string path, Json old_path, Json x, Json y, bool staged, bool unstaged,
           bool untracked, bool conflicted, bool ignored, bool submodule) {
  // Objects compare key by key, so a field added to the serialized entry must be added here too.
  // The four counts stay null because status records carry no line counts.
  return {{"path", path},           {"pathBytes", nullptr}, {"oldPath", old_path},
          {"indexStatus", x},       {"worktreeStatus", y},
          {"staged", staged},       {"unstaged", unstaged},
          {"untracked", untracked}, {"conflicted", conflicted},
          {"ignored", ignored},     {"submodule", submodule},
          {"stagedAdditions", nullptr}, {"stagedDeletions", nullptr},
          {"unstagedAdditions", nullptr}, {"unstagedDeletions", nullptr}};
}

// For a path that is not valid UTF-8: the readable path has U+FFFD for each bad byte, and the
// base64 keeps the original bytes. "caf\xe9.txt" encodes to "Y2Fm6S50eHQ=".
Json with_bytes(Json entry, std::string base64) {
  entry["pathBytes"] = std::move(base64);
  return entry;
}

const std::string kOid(40, 'a');

TEST(StatusReaders, PorcelainV2Records) {
  // In an ordinary record the path is everything after the eighth space, so the double space in "a
  // b c.txt" survives. A rename puts the new path first and the old one in the next NUL-terminated
  // field; without that field the whole parse fails. "UU" sets conflicted but neither staged nor
  // unstaged.
  const std::vector<Row> rows{
      {"modified with spaces",
       "1 .M N... 100644 100644 100644 " + kOid + " " + kOid + " a  b c.txt\0"s,
       Json::array({entry("a  b c.txt", nullptr, nullptr, "M", false, true, false, false, false,
                          false)})},
      {"rename",
       "2 R. N... 100644 100644 100644 " + kOid + " " + kOid + " R100 new name\0old name\0"s,
       Json::array(
           {entry("new name", "old name", "R", nullptr, true, false, false, false, false, false)})},
      {"conflict",
       "u UU N... 100644 100644 100644 100644 " + kOid + " " + kOid + " " + kOid + " c.txt\0"s,
       Json::array({entry("c.txt", nullptr, "U", "U", false, false, false, true, false, false)})},
      {"submodule", "1 .M SC.. 160000 160000 160000 " + kOid + " " + kOid + " sub\0"s,
       Json::array({entry("sub", nullptr, nullptr, "M", false, true, false, false, false, true)})},
      {"untracked invalid UTF-8 and ignored", "? caf\xe9.txt\0! build/\0"s,
       Json::array({with_bytes(entry("caf\xef\xbf\xbd.txt", nullptr, nullptr, nullptr, false, false,
                                     true, false, false, false),
                               "Y2Fm6S50eHQ="),
                    entry("build/", nullptr, nullptr, nullptr, false, false, false, false, true,
                          false)})},
      {"untracked path beginning with a continuation byte", "? \x80x\0"s,
       "Git failed: unexpected working-tree status record: ? \xef\xbf\xbdx"},
      {"header", "# branch.oid abc\0"s,
       "Git failed: unexpected working-tree status record: # branch.oid abc"},
      {"rename without old path", "2 R. N... 1 1 1 a b R100 new\0"s,
       "Git failed: unexpected working-tree status record: 2 R. N... 1 1 1 a b R100 new"},
      {"short ordinary record", "1 .M N... 100644\0"s,
       "Git failed: unexpected working-tree status record: 1 .M N... 100644"},
      {"clean", ""s, Json::array()},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(entries_json(row.output, true), row.expected) << row.name;
  }
}

TEST(StatusReaders, PorcelainV1Records) {
  // Two status letters, a space, then the path: "R  new" has R for the index and a blank, hence
  // null, for the worktree. "MMxa" fails because its third character is not a space. In the copy
  // row only the new path gets base64; the old path is just shown with U+FFFD.
  const std::vector<Row> rows{
      {"modified, spaces, conflict",
       "MM a b.txt\0UU c.txt\0?? new file\0"s,
       Json::array(
           {entry("a b.txt", nullptr, "M", "M", true, true, false, false, false, false),
            entry("c.txt", nullptr, "U", "U", false, false, false, true, false, false),
            entry("new file", nullptr, nullptr, nullptr, false, false, true, false, false,
                  false)})},
      {"rename", "R  new\0old\0"s,
       Json::array({entry("new", "old", "R", nullptr, true, false, false, false, false, false)})},
      {"rename without old path", "R  new\0"s,
       "Git failed: unexpected working-tree status record: R  new"},
      {"invalid UTF-8 in both paths of a copy", "C  n\xe9w\0\xf0ld\0"s,
       Json::array({with_bytes(entry("n\xef\xbf\xbdw", "\xef\xbf\xbdld", "C", nullptr, true, false,
                                     false, false, false, false),
                               "bul3")})},
      {"no space", "MMxa\0"s, "Git failed: unexpected working-tree status record: MMxa"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(entries_json(row.output, false), row.expected) << row.name;
  }
}

TEST(StatusReaders, GitlinksAndNumstat) {
  // Only mode 160000 marks a gitlink; the path starts after the TAB, so its space is kept.
  const auto gitlinks = gitlink_paths("160000 " + kOid + " 0\tsub dir\0"s + "100644 " + kOid +
                                      " 0\tfile\0"s);
  EXPECT_EQ(gitlinks, (std::unordered_set<std::string>{"sub dir"}));

  // As `git diff --numstat -z` prints them: a name with a quote, a TAB and
  // a non-ASCII letter as it is, a rename as two names after its counts.
  const auto lines = parse_numstat("+3\t14\tsrc/a \"b\"\t\xc3\xb6.txt\0"s + "-\t-\timage.png\0"s +
                                   "0\t0\t\0old name.txt\0new name.txt\0"s +
                                   "4294967296\t1\tbig\0"s + "1\tno path\0"s + "2\t1\tlast\0"s);
  // Six records give five lines, as "1\tno path" lacks a second TAB and is dropped. This must be
  // an ASSERT, since the indexing below would otherwise run past the end.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].path, "src/a \"b\"\t\xc3\xb6.txt");
  EXPECT_EQ(lines[0].additions, 3u);
  EXPECT_EQ(lines[0].deletions, 14u);
  EXPECT_EQ(lines[1].path, "image.png");
  // Binary files have "-" for both counts, which reads as absent, not as zero.
  EXPECT_FALSE(lines[1].additions);
  EXPECT_FALSE(lines[1].deletions);
  // An empty name after the second TAB announces a rename; the second of the two names that follow
  // is the one reported.
  EXPECT_EQ(lines[2].path, "new name.txt");
  EXPECT_EQ(lines[2].additions, 0u);
  EXPECT_EQ(lines[2].deletions, 0u);
  // 4294967296 is one more than 32 unsigned bits can hold: the count is left absent, but the line
  // is kept.
  EXPECT_FALSE(lines[3].additions);
  EXPECT_EQ(lines[4].path, "last");
}

}  // namespace
}  // namespace quorvanta::working_tree::status
