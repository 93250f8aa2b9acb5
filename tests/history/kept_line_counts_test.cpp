// Line counts kept between pages are filed under what governs them: a page
// read after the attributes changed counts as Git now counts.

#include <gtest/gtest.h>

#include <functional>

#include "history/cli_commits.hpp"
#include "process_environment/discovery_cache.hpp"
#include "history/history_page.hpp"
#include "history/line_count_totals.hpp"
#include "support/counted_git.hpp"
#include "support/git_fixture.hpp"

namespace quorvanta::history {
namespace {

using testing::GitFixture;
using testing::total_additions;

std::vector<CommitSummary> page_commits(const GitFixture& repo) {
  auto page = query_commit_history_with_pinned_branches({repo.path(), "", std::nullopt, 50, 1, {}},
                                                        nullptr);
  if (!page) throw std::runtime_error(page.error().message());
  return page->commits;
}

// The page's counts, and Git's own for the same commits as the work tree
// stands now.
void expect_counts_as_git(const GitFixture& repo, const std::vector<CommitSummary>& page,
                          std::string_view when) {
  auto expected = page;
  for (auto& commit : expected) commit.additions = commit.deletions = 0;
  ASSERT_TRUE(populate_cli_commit_stats(repo.path(), expected).has_value());
  for (std::size_t index = 0; index < page.size(); ++index) {
    EXPECT_EQ(page[index].additions, expected[index].additions)
        << when << " " << page[index].subject;
    EXPECT_EQ(page[index].deletions, expected[index].deletions)
        << when << " " << page[index].subject;
  }
}

struct AttributesChange {
  std::string name;
  std::function<void(GitFixture&)> apply;
};

void PrintTo(const AttributesChange& change, std::ostream* out) { *out << change.name; }

// A directory whose name is not UTF-8.
const std::string kOddDirectory = "odd\xff";

class KeptPageLineCounts : public ::testing::TestWithParam<AttributesChange> {};

TEST_P(KeptPageLineCounts, FollowTheAttributesThatGovernThem) {
  GitFixture repo;
  repo.commit("attributes", {{".gitattributes", "*.md text diff=plain\n"},
                             {kOddDirectory + "/.gitattributes", "*.md text\n"}});
  repo.commit("text", {{"notes.txt", "1\n2\n3\n"},
                       {"docs/readme.md", "a\nb\n"},
                       {kOddDirectory + "/odd.txt", "o\np\n"}});
  repo.git({"checkout", "-q", "-b", "side"});
  repo.commit("side", {{"side.txt", "s\ns\n"}});
  repo.git({"checkout", "-q", "main"});
  repo.commit("more", {{"notes.txt", "1\n2\n3\n4\n"}});
  repo.git({"merge", "-q", "--no-ff", "-m", "merge side", "side"});

  const auto before = page_commits(repo);
  expect_counts_as_git(repo, before, "before");

  GetParam().apply(repo);
  const auto after = page_commits(repo);
  // The change makes Git count text files as binary: fewer lines.
  ASSERT_LT(total_additions(after), total_additions(before));
  expect_counts_as_git(repo, after, "after");
}

INSTANTIATE_TEST_SUITE_P(
    Changes, KeptPageLineCounts,
    ::testing::Values(
        AttributesChange{"CommittedAttributes",
                         [](GitFixture& repo) {
                           repo.commit("binary text", {{".gitattributes", "*.txt -diff\n"}});
                         }},
        AttributesChange{"WorkTreeEditOnly",
                         [](GitFixture& repo) {
                           testing::write_file(repo.path() / ".gitattributes", "*.txt -diff\n");
                         }},
        AttributesChange{"NestedAttributesFile",
                         [](GitFixture& repo) {
                           repo.commit("docs binary", {{"docs/.gitattributes", "*.md -diff\n"}});
                         }},
        AttributesChange{"GlobalAttributesFileAppears",
                         [](GitFixture& repo) {
                           const auto global = repo.root() / "home" / ".config" / "git";
                           std::filesystem::create_directories(global);
                           testing::write_file(global / "attributes", "*.txt -diff\n");
                         }},
        AttributesChange{"WorkTreeEditInADirectoryNamedInNoUtf8",
                         [](GitFixture& repo) {
                           testing::write_file(repo.path() / kOddDirectory / ".gitattributes",
                                               "*.txt -diff\n");
                         }},
        AttributesChange{"DiffDriverConfigured",
                         [](GitFixture& repo) {
                           repo.git({"config", "diff.plain.binary", "true"});
                         }},
        AttributesChange{"InfoAttributesAppears",
                         [](GitFixture& repo) {
                           testing::write_file(repo.path() / ".git" / "info" / "attributes",
                                               "*.txt -diff\n");
                         }}),
    [](const auto& info) { return info.param.name; });

// The key's configuration is read again only when a file it came from changed.
TEST(KeptLineCountKey, ASecondPageReadsNoConfiguration) {
  GitFixture repo;
  repo.commit("text", {{"notes.txt", "1\n2\n"}});
  std::filesystem::create_directories(repo.root() / "bin");
  const testing::CountedGit git(repo.root() / "bin");
  discovery_cache::advance();
  const auto configuration_reads = [&] {
    const auto runs = testing::read_file(repo.root() / "bin" / "git-runs");
    std::size_t reads = 0;
    for (auto at = runs.find(" config "); at != std::string::npos; at = runs.find(" config ", at + 1)) ++reads;
    return reads;
  };
  page_commits(repo);
  const auto first = configuration_reads();
  ASSERT_GT(first, 0u);
  page_commits(repo);
  EXPECT_EQ(configuration_reads(), first) << testing::read_file(repo.root() / "bin" / "git-runs");
}

}  // namespace
}  // namespace quorvanta::history
