// The in-process line counter steps aside for an indexed `.gitattributes`
// as Git lists the index, also where the library cannot read the index
// itself (a split index keeps later entries in a second file).

#include <gtest/gtest.h>

#include "history/cli_commits.hpp"
#include "history/library_history.hpp"
#include "support/git_fixture.hpp"

namespace quorvanta::history {
namespace {

using testing::GitFixture;

TEST(LibraryStatsCheck, ASplitIndexIsJudgedByWhatGitLists) {
  const struct {
    const char* name;
    const char* staged;  // added after the index was split
    bool counted_in_process;
  } cases[] = {
      {"plain file staged", "later/notes.txt", true},
      {"attributes file staged", "later/.gitattributes", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GitFixture repo;
    repo.commit("one", {{"a.txt", "1\n"}});
    repo.commit("two", {{"a.txt", "1\n2\n3\n"}, {"b/c.txt", "c\n"}});
    repo.git({"update-index", "--split-index"});
    testing::write_file(repo.path() / c.staged, "*.txt -diff\n");
    repo.git({"add", "--", c.staged});
    auto commits = collect_cli_raw_commits(repo.path(), {{"HEAD", ""}}, 0, 2, {});
    ASSERT_TRUE(commits.has_value()) << commits.error().message();

    auto reader = library::LibraryReader::open(repo.path());
    ASSERT_TRUE(reader.has_value()) << reader.error().message();
    const auto counted = (*reader)->commit_stats(*commits);
    if (!c.counted_in_process) {
      ASSERT_FALSE(counted.has_value());
      EXPECT_EQ(counted.error().detail(), "Indexed attributes require CLI history totals");
      continue;
    }
    ASSERT_TRUE(counted.has_value()) << counted.error().message();
    ASSERT_TRUE(populate_cli_commit_stats(repo.path(), *commits).has_value());
    ASSERT_EQ(counted->size(), commits->size());
    for (std::size_t index = 0; index < commits->size(); ++index) {
      EXPECT_EQ((*counted)[index], (LineCounts{(*commits)[index].additions, (*commits)[index].deletions}))
          << (*commits)[index].id;
    }
  }
}

}  // namespace
}  // namespace quorvanta::history
