/*
 * Feeds hand-built, NUL-separated `git diff-tree` output to the parsers behind a commit's file
 * list. split_raw_and_numstat cuts one run's output in two, parse_raw_changes turns the first half
 * into an ordered list, and parse_numstat turns the second into counts keyed by the new path.
 * changed_files then joins both by path. No test runs Git or shares changing state, so each
 * expected value can be worked out from the literal beside it.
 */
#include "commit_details/changed_files.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorvanta::commit_details::files {
namespace {

using namespace std::string_literals;

const std::string kZero(40, '0');
// Both ids go into every header that raw() builds, even for added and deleted files, where Git
// prints zeros for the missing side.
const std::string kId1(40, 'a');
const std::string kId2(40, 'b');

// The argument needs exactly two spaces, because the second one marks where the ids go.
std::string raw(std::string_view modes_and_status) {
  // ":old new" + ids + " status", the way Git prints a raw header.
  const auto space = modes_and_status.find(' ', modes_and_status.find(' ') + 1);
  // For ":100644 100644 R079" the second space is at index 14: ":100644 100644" goes before the
  // ids and " R079", with its own space, after them.
  return std::string(modes_and_status.substr(0, space)) + " " + kId1 + " " + kId2 +
         std::string(modes_and_status.substr(space));
}

// R and C records are followed by two paths, old then new; the other statuses by one.
TEST(RawChanges, ReadsEveryStatusOfCapturedOutput) {
  // Captured from `git diff-tree --root --no-commit-id -r -M -C --raw -z`.
  const std::string output = raw(":100644 100644 R079") + "\0a.txt\0b.txt\0"s +
                             raw(":100644 100755 M") + "\0exe.sh\0"s + raw(":000000 160000 A") +
                             "\0sub\0"s + raw(":100644 000000 D") + "\0tab\tname\0"s +
                             raw(":100644 100644 C100") + "\0\n\nsrc\0\ncopy\0"s;
  const auto changes = parse_raw_changes(output);
  ASSERT_TRUE(changes) << changes.error().message();
  ASSERT_EQ(changes->size(), 5u);
  EXPECT_EQ((*changes)[0].path, "b.txt");
  EXPECT_EQ((*changes)[0].old_path, "a.txt");
  EXPECT_EQ((*changes)[0].status, "R079");
  EXPECT_EQ((*changes)[1].old_mode, "100644");
  EXPECT_EQ((*changes)[1].new_mode, "100755");
  // Only a rename or copy sets old_path, so a plain M leaves it empty.
  EXPECT_FALSE((*changes)[1].old_path);
  EXPECT_EQ((*changes)[2].old_mode, "000000");
  // NUL ends a path under -z, so a tab inside it is ordinary content.
  EXPECT_EQ((*changes)[3].path, "tab\tname");
  // Leading line feeds of a path are dropped, as on the statistics side.
  EXPECT_EQ((*changes)[4].old_path, "src");
  EXPECT_EQ((*changes)[4].path, "copy");
}

TEST(RawChanges, RefusesMalformedOutput) {
  // In turn: no leading colon, a word after the status, a header with no path, and a rename with
  // only one of its two paths.
  const struct {
    std::string output;
    std::string error;
  } cases[] = {
      {"100644 100644 " + kId1 + " " + kId2 + " M\0a\0"s,
       "Git failed: unexpected changed-file output"},
      {raw(":100644 100644 M") + " extra\0a\0"s, "Git failed: unexpected changed-file output"},
      {raw(":100644 100644 M") + "\0"s, "Git failed: missing changed-file path"},
      {raw(":100644 100644 R100") + "\0a\0"s, "Git failed: missing changed-file path"},
  };
  for (const auto& c : cases) {
    const auto changes = parse_raw_changes(c.output);
    ASSERT_FALSE(changes) << c.output;
    EXPECT_EQ(changes.error().message(), c.error) << c.output;
  }
  // Empty output means no changes, not an error, and stray NULs with no record between them count
  // the same.
  EXPECT_TRUE(parse_raw_changes("")->empty());
  EXPECT_TRUE(parse_raw_changes("\0\0"s)->empty());
}

// A rename leaves the third field empty and puts both paths after it.
TEST(Numstat, ReadsCountsRenamesAndPathsWithTabs) {
  // Captured from `git diff-tree ... --numstat -z`.
  const auto statistics = parse_numstat(
      "1\t1\t\0a.txt\0b.txt\0-\t-\tbin.dat\0+0\t0\texe.sh\0"
      "1\t0\ttab\tname\0\n3\t2\t\nlead\0"s);
  ASSERT_TRUE(statistics) << statistics.error().message();
  ASSERT_EQ(statistics->size(), 5u);
  EXPECT_EQ(statistics->at("b.txt").added, 1u);
  EXPECT_FALSE(statistics->contains("a.txt"));
  // Git prints "-" for a binary file's counts. That must stay distinct from 0, which exe.sh has
  // below for a change of mode alone.
  EXPECT_FALSE(statistics->at("bin.dat").added);
  EXPECT_FALSE(statistics->at("bin.dat").deleted);
  EXPECT_EQ(statistics->at("exe.sh").added, 0u);
  EXPECT_EQ(statistics->at("tab\tname").added, 1u);
  EXPECT_EQ(statistics->at("lead").deleted, 2u);
}

TEST(Numstat, ALaterRecordForThePathReplacesTheEarlierOne) {
  // The literal is split in two because "\0" directly followed by "5" would be read as the octal
  // escape "\05", losing the NUL.
  const auto statistics = parse_numstat(
      "1\t1\tx\0"
      "5\t6\tx\0"s);
  ASSERT_TRUE(statistics);
  EXPECT_EQ(statistics->at("x").added, 5u);
  EXPECT_EQ(statistics->at("x").deleted, 6u);
}

TEST(Numstat, RefusesMalformedRecords) {
  // The overflow case is 2^64, one more than a 64-bit count holds. In the last case "src" is
  // present but the new path after it is not.
  const struct {
    std::string output;
    std::string error;
  } cases[] = {
      {"12\0"s, "Git failed: unexpected diff statistics output"},
      {"x\0"s, "Git failed: invalid diff statistics output"},  // first count read first
      {"1\t2\0"s, "Git failed: unexpected diff statistics output"},
      {"1\t-2\tp\0"s, "Git failed: invalid diff statistics output"},
      {"1\t\tp\0"s, "Git failed: invalid diff statistics output"},
      {"+\t1\tp\0"s, "Git failed: invalid diff statistics output"},
      {"18446744073709551616\t1\tp\0"s, "Git failed: invalid diff statistics output"},
      {"1\t1\t\0src"s, "Git failed: missing changed-file path"},
  };
  for (const auto& c : cases) {
    const auto statistics = parse_numstat(c.output);
    ASSERT_FALSE(statistics) << c.output;
    EXPECT_EQ(statistics.error().message(), c.error) << c.output;
  }
  // The largest value that fits is still accepted, as is a leading plus sign, provided digits
  // follow it.
  EXPECT_EQ(parse_stat("18446744073709551615").value(), 18446744073709551615u);
  EXPECT_EQ(parse_stat("+7").value(), 7u);
}

TEST(RawAndNumstat, SplitsOneRunsOutputWherePathsLookLikeRecords) {
  // One `--raw --numstat -z` run: a rename (two paths), a path that starts
  // with ":" and one that reads like a count line.
  const std::string raw_part = raw(":100644 100644 R085") + "\0old\0:new\0"s +
                               raw(":000000 100644 A") + "\0"s + "1\t2\tx\0"s +
                               raw(":100644 100644 C100") + "\0a\0b\0"s;
  // The middle record has the counts 3 and 0 and the path "1\t2\tx": only the first two tabs
  // separate fields.
  const std::string numstat_part =
      "1\t1\t\0old\0:new\0"s + "3\t0\t1\t2\tx\0"s + "0\t0\t\0a\0b\0"s;
  const struct {
    std::string output;
    std::string raw;
    std::string numstat;
  } cases[] = {
      {raw_part + numstat_part, raw_part, numstat_part},
      {"", "", ""},
      // Cut short inside the raw records: all of it goes to the raw parser.
      {raw(":100644 100644 R085") + "\0old"s, raw(":100644 100644 R085") + "\0old"s, ""},
  };
  for (const auto& c : cases) {
    // The boundary has to come from counting the paths each status calls for, since neither ":new"
    // nor "1\t2\tx" can be told from a record by its looks.
    const auto [raw_text, numstat_text] = split_raw_and_numstat(c.output);
    EXPECT_EQ(raw_text, c.raw);
    EXPECT_EQ(numstat_text, c.numstat);
  }
  const auto numstat = parse_numstat(split_raw_and_numstat(raw_part + numstat_part).second);
  ASSERT_TRUE(numstat) << numstat.error().message();
  EXPECT_EQ(numstat->at(":new").added, 1u);
  EXPECT_EQ(numstat->at("1\t2\tx").added, 3u);
}

TEST(ChangedFiles, JoinsCountsByPathInRawOrder) {
  std::vector<RawChange> changes{
      {"z.txt", "R090", "100644", "100644", "a.txt"},
      {"bin.dat", "M", "100644", "100644", std::nullopt},
      {"sub", "M", "160000", "160000", std::nullopt},
      {"exe.sh", "M", "100644", "100755", std::nullopt},
      {"new.txt", "A", "000000", "100644", std::nullopt},
  };
  // sub and exe.sh are left out on purpose, to show what a change without statistics becomes.
  Statistics statistics{
      {"z.txt", {2, 1}}, {"bin.dat", {std::nullopt, std::nullopt}}, {"new.txt", {3, 0}}};
  const auto files = changed_files(std::move(changes), std::move(statistics));
  ASSERT_EQ(files.size(), 5u);
  // Comparing the whole text also fixes the key order and shows that absent values are written as
  // null, not dropped.
  EXPECT_EQ(
      Json(files[0]).dump(),
      R"({"path":"z.txt","pathBytes":null,"oldPath":"a.txt","oldPathBytes":null,)"
      R"("status":"R090","additions":2,"deletions":1,)"
      R"("binary":false,"submodule":false,"oldMode":"100644","newMode":"100644","modeChanged":false})");
  // Binary means that an entry exists but holds no counts.
  EXPECT_TRUE(files[1].binary);
  EXPECT_FALSE(files[1].additions);
  // No statistics entry: no counts, and not binary.
  EXPECT_TRUE(files[2].submodule);
  EXPECT_FALSE(files[2].binary);
  EXPECT_FALSE(files[2].additions);
  EXPECT_TRUE(files[3].mode_changed);
  // An added file goes from mode 000000 to 100644, so it counts as a mode change too.
  EXPECT_TRUE(files[4].mode_changed);
}

}  // namespace
}  // namespace quorvanta::commit_details::files
