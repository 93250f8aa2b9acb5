// The index read from its bytes against Git's own listing of it, in every
// form the reader takes; the forms it does not take read as unknown, and the
// conflict question then goes to Git.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "branch_actions/index_entries.hpp"
#include "repository/inspection.hpp"
#include "support/git_fixture.hpp"
#include "support/nul_separated.hpp"

namespace quorvanta::branch_actions::index_entries {
namespace {

namespace fs = std::filesystem;
using testing::GitFixture;

// "<mode> <id> <stage>\t<path>" of each entry, as `git ls-files -s -z` says.
std::vector<std::string> git_entries(const GitFixture& repo) {
  return support::nul_separated(repo.git({"ls-files", "-s", "-z"}));
}

std::vector<std::string> reader_entries(const Contents& contents) {
  std::vector<std::string> lines;
  for (const auto& entry : contents.wanted) {
    std::ostringstream mode;
    mode << std::oct << entry.stat.mode;
    lines.push_back(mode.str() + " " + entry.object_id + " " + std::to_string(entry.stage) + "\t" +
                    entry.path);
  }
  return lines;
}

std::vector<std::string> sorted_paths(const GitFixture& repo) {
  auto paths = support::nul_separated(repo.git({"ls-files", "-z"}));
  std::ranges::sort(paths);
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  return paths;
}

void leave_conflict_without_merge(GitFixture& repo) {
  repo.make_conflict();
  fs::remove(repo.path() / ".git" / "MERGE_HEAD");
}

// A path longer than the 12 bits of an entry's name length, in the index only.
void add_long_path(const GitFixture& repo) {
  std::string path;
  for (int level = 0; level < 20; ++level) path += std::string(220, static_cast<char>('a' + level)) + "/";
  path += "leaf.txt";
  const auto blob = repo.git({"rev-parse", "HEAD:a.txt"});
  repo.git({"update-index", "--add", "--cacheinfo", "100644," + blob.substr(0, blob.size() - 1) + "," + path});
}

TEST(IndexEntries, ReadsEveryEntryAsGitListsIt) {
  struct Case {
    std::string name;
    std::string object_format;
    std::function<void(GitFixture&)> prepare;
  };
  const std::vector<Case> cases = {
      {"version 2", "sha1", [](GitFixture&) {}},
      {"version 2, conflict", "sha1", leave_conflict_without_merge},
      {"version 3, intent to add",
       "sha1",
       [](GitFixture& repo) {
         std::ofstream(repo.path() / "later.txt") << "later\n";
         repo.git({"add", "-N", "later.txt"});
         repo.git({"update-index", "--skip-worktree", "a.txt"});
       }},
      {"version 4", "sha1", [](GitFixture& repo) { repo.git({"update-index", "--index-version", "4"}); }},
      {"version 4, conflict",
       "sha1",
       [](GitFixture& repo) {
         leave_conflict_without_merge(repo);
         repo.git({"update-index", "--index-version", "4"});
       }},
      {"version 2, a path of 4,000 bytes", "sha1", add_long_path},
      {"version 4, a path of 4,000 bytes",
       "sha1",
       [](GitFixture& repo) {
         add_long_path(repo);
         repo.git({"update-index", "--index-version", "4"});
       }},
      {"SHA-256 objects", "sha256", leave_conflict_without_merge},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    GitFixture repo;
    if (test.object_format != "sha1") {
      fs::remove_all(repo.path() / ".git");
      repo.git({"init", "-q", "-b", "main", "--object-format=" + test.object_format});
    }
    repo.commit("first", {{"a.txt", "a\n"}, {"dir/b.txt", "b\n"}, {"dir-c.txt", "c\n"}});
    test.prepare(repo);

    const auto summary = repository::open_repository(repo.path(), repository::UnmergedCheck::LeftToCaller);
    ASSERT_TRUE(summary) << summary.error().message();
    const auto index = index_file_of(*summary);
    ASSERT_TRUE(index);
    const auto contents = read(*index, sorted_paths(repo));
    ASSERT_TRUE(contents);
    EXPECT_EQ(reader_entries(*contents), git_entries(repo));
    EXPECT_EQ(contents->has_conflicts, !repo.git({"ls-files", "--unmerged"}).empty());
    EXPECT_EQ(has_conflicts(*summary), contents->has_conflicts);
  }
}

// A split index keeps its entries in a shared file, and a file cut short
// does not add up: neither is read here, and Git answers instead (it reads
// the entries a file cut in its extensions still holds).
TEST(IndexEntries, FormsNotReadHereAreLeftToGit) {
  struct Case {
    std::string name;
    std::function<void(GitFixture&)> prepare;
    bool has_conflicts;
  };
  const std::vector<Case> cases = {
      {"split index with a conflict",
       [](GitFixture& repo) {
         leave_conflict_without_merge(repo);
         repo.git({"update-index", "--split-index"});
       },
       true},
      {"cut short, conflict",
       [](GitFixture& repo) {
         leave_conflict_without_merge(repo);
         const auto index = repo.path() / ".git" / "index";
         fs::resize_file(index, fs::file_size(index) - 30);
       },
       true},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    GitFixture repo;
    repo.commit("first", {{"a.txt", "a\n"}});
    test.prepare(repo);
    const auto summary = repository::open_repository(repo.path(), repository::UnmergedCheck::LeftToCaller);
    ASSERT_TRUE(summary) << summary.error().message();
    const auto index = index_file_of(*summary);
    ASSERT_TRUE(index);
    EXPECT_FALSE(read(*index, {"a.txt", "c.txt"}));
    EXPECT_EQ(has_conflicts(*summary), test.has_conflicts);
  }
}

}  // namespace
}  // namespace quorvanta::branch_actions::index_entries
