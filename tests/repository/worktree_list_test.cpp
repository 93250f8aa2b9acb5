/*
 * Gives parse_worktree_list text in the form of Git's porcelain worktree listing and checks the
 * records or the error that come back; Git itself is not run. listing() writes the same records
 * with either separator, so one parameterized test holds both forms to the same expectations. The
 * other tests pass literal text for irregular input, such as a missing closing line or a path that
 * is not UTF-8.
 */
#include "repository/worktree_list.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorvanta::repository {
namespace {

using namespace std::string_literals;

// The listing lines as Git writes them in the given form: each line ended by
// the separator, each record closed by an empty line.
std::string listing(const std::vector<std::vector<std::string>>& records,
                    ListingSeparator separator) {
  // A single char, so that appending it keeps a NUL as part of the text. The record {"worktree
  // /a", "bare"} becomes "worktree /a\0bare\0\0" in the NUL form.
  const char end = separator == ListingSeparator::Nul ? '\0' : '\n';
  std::string text;
  for (const auto& record : records) {
    for (const auto& line : record) text += line + end;
    text += end;
  }
  return text;
}

// The digit repeated in each HEAD is the record's position counted from 1; the test computes the
// expected id from it, so the order matters.
const std::vector<std::vector<std::string>> kFiveWorktrees = {
    {"worktree /work/repo", "HEAD 1111111111111111111111111111111111111111",
     "branch refs/heads/main"},
    {"worktree /work/feature", "HEAD 2222222222222222222222222222222222222222",
     "branch refs/heads/feature/x"},
    {"worktree /work/detached", "HEAD 3333333333333333333333333333333333333333", "detached"},
    {"worktree /work/locked", "HEAD 4444444444444444444444444444444444444444",
     "branch refs/heads/locked", "locked reason: on a removable disk"},
    {"worktree /work/gone", "HEAD 5555555555555555555555555555555555555555",
     "branch refs/heads/gone", "prunable gitdir file points to non-existent location"},
};

class WorktreeListing : public ::testing::TestWithParam<ListingSeparator> {};

TEST_P(WorktreeListing, ReadsMainLinkedDetachedLockedAndPrunableRecords) {
  const auto records = parse_worktree_list(listing(kFiveWorktrees, GetParam()), GetParam());
  ASSERT_TRUE(records.has_value()) << records.error().message();
  ASSERT_EQ(records->size(), 5u);

  // The name is the last part of the path, and the branch loses only "refs/heads/":
  // "refs/heads/feature/x" becomes "feature/x". A detached worktree has no branch at all, not an
  // empty one.
  struct Expected {
    std::string path, name;
    std::optional<std::string> branch;
    bool detached, prunable;
  };
  const Expected expected[] = {
      {"/work/repo", "repo", "main", false, false},
      {"/work/feature", "feature", "feature/x", false, false},
      {"/work/detached", "detached", std::nullopt, true, false},
      {"/work/locked", "locked", "locked", false, false},
      {"/work/gone", "gone", "gone", false, true},
  };
  for (std::size_t index = 0; index < 5; ++index) {
    SCOPED_TRACE(expected[index].path);
    const auto& record = (*records)[index];
    EXPECT_EQ(record.path, expected[index].path);
    EXPECT_EQ(record.name, expected[index].name);
    // At index 2 this is '1' + 2, so forty times '3'.
    EXPECT_EQ(record.head, std::string(40, static_cast<char>('1' + index)));
    EXPECT_EQ(record.branch, expected[index].branch);
    EXPECT_EQ(record.detached, expected[index].detached);
    EXPECT_EQ(record.prunable, expected[index].prunable);
    EXPECT_FALSE(record.bare);
    // The listing has no line for this or for a source branch, so the parser must leave both
    // unset, even for the prunable record.
    EXPECT_FALSE(record.stale);
    EXPECT_EQ(record.source_branch, std::nullopt);
  }
}

// The instances are registered as Forms/WorktreeListing, which lets the plain tests below use the
// same suite name.
INSTANTIATE_TEST_SUITE_P(Forms, WorktreeListing,
                         ::testing::Values(ListingSeparator::LineFeed, ListingSeparator::Nul),
                         [](const auto& info) {
                           // GoogleTest accepts only letters, digits and underscores in this
                           // suffix, and it must differ between parameters.
                           return info.param == ListingSeparator::Nul ? "Nul" : "LineFeed";
                         });

TEST(WorktreeListing, LineEdgeCases) {
  struct Case {
    std::string name;
    std::string text;
    ListingSeparator separator;
    std::vector<std::string> paths;  // empty with `fails`
    bool fails = false;
  };
  // A record ends at an empty line, at the next worktree line or at the end of the text, and the
  // last line needs no line feed. The last case needs the s suffix: a plain literal would end at
  // its first NUL, and the path "/a\nb" would be all that is read.
  const Case cases[] = {
      {"empty text", "", ListingSeparator::LineFeed, {}},
      {"head before any worktree",
       "HEAD 1111\nworktree /a\n",
       ListingSeparator::LineFeed,
       {},
       true},
      {"CRLF and no closing blank line",
       "worktree /a\r\nbare\r\n\r\nworktree /b\r\nHEAD 1",
       ListingSeparator::LineFeed,
       {"/a", "/b"}},
      {"a worktree line closes the open record",
       "worktree /a\nworktree /b\n",
       ListingSeparator::LineFeed,
       {"/a", "/b"}},
      {"line feed inside a NUL-separated path",
       "worktree /a\nb\0bare\0\0"s,
       ListingSeparator::Nul,
       {"/a\nb"}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const auto records = parse_worktree_list(test.text, test.separator);
    // One line outside a record fails the whole listing, even though a valid worktree line follows
    // it.
    if (test.fails) {
      ASSERT_FALSE(records.has_value());
      EXPECT_EQ(records.error().message(), "Git failed: unexpected worktree list output");
      continue;
    }
    ASSERT_TRUE(records.has_value()) << records.error().message();
    std::vector<std::string> paths;
    for (const auto& record : *records) paths.push_back(record.path.string());
    EXPECT_EQ(paths, test.paths);
  }
}

TEST(WorktreeListing, KeepsForeignBranchRefsAndNamesOddPaths) {
  const auto records = parse_worktree_list(
      "worktree /\nbranch refs/remotes/origin/x\n\nworktree /odd/\xff\nbare\n\n");
  ASSERT_TRUE(records.has_value()) << records.error().message();
  ASSERT_EQ(records->size(), 2u);
  EXPECT_EQ((*records)[0].branch, "refs/remotes/origin/x");
  // The root has no last part to take a name from, so the path itself serves.
  EXPECT_EQ((*records)[0].name, "/");
  // The path keeps Git's bytes; the name replaces what is not UTF-8.
  EXPECT_EQ((*records)[1].path.native(), "/odd/\xff");
  // The expected name is the whole path here, not just its last part.
  EXPECT_EQ((*records)[1].name, "/odd/\xEF\xBF\xBD");
  EXPECT_TRUE((*records)[1].bare);
}

}  // namespace
}  // namespace quorvanta::repository
