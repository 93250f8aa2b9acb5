/*
 * Checks that filtered_path_between names a path changed between two commits that Git would write
 * through a filter program, or nothing where no such path exists. Each case configures a driver,
 * commits a base in which *.bin names that driver, commits a change on top and compares the path
 * found.
 */
#include "working_tree/filtered_changes.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/git_fixture.hpp"
#include "support/git_output.hpp"

namespace quorvanta::working_tree {
namespace {

using testing::GitFixture;

// A move between two commits writes a file through a filter only where its
// attribute names a driver that has a program to write it with.
TEST(FilteredChanges, AMoveWritesThroughAFilterWhereAChangedFileNamesOne) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> driver;  // the user's settings
    std::vector<std::pair<std::string, std::string>> changes;
    std::optional<std::string> found;
  };
  // A clean program runs when content goes into Git, not when files are written out, so a driver
  // with only that finds nothing. A changed attributes file is itself the answer, even though no
  // filtered file changes with it.
  const std::vector<Case> cases{
      {"a filtered file", {{"filter.conv.smudge", "cat"}}, {{"x.bin", "2\n"}}, "x.bin"},
      {"a driver with a process program", {{"filter.conv.process", "conv"}}, {{"x.bin", "2\n"}}, "x.bin"},
      {"only a plain file", {{"filter.conv.smudge", "cat"}}, {{"a.txt", "2\n"}}, std::nullopt},
      {"the attributes", {{"filter.conv.smudge", "cat"}}, {{"d/.gitattributes", "*.txt filter=conv\n"}},
       "d/.gitattributes"},
      {"a driver that only cleans", {{"filter.conv.clean", "cat"}}, {{"x.bin", "2\n"}}, std::nullopt},
      {"no driver the attribute names", {}, {{"x.bin", "2\n"}}, std::nullopt},
  };
  for (const auto& [name, driver, changes, found] : cases) {
    SCOPED_TRACE(name);
    // Each case needs its own fixture: the last one expects no driver at all, so settings from
    // earlier cases must not reach it.
    GitFixture repo;
    for (const auto& [key, value] : driver) repo.git({"config", "--global", key, value});
    const auto from = repo.commit("first", {{".gitattributes", "*.bin filter=conv\n"},
                                            {"a.txt", "1\n"},
                                            {"x.bin", "1\n"}});
    const auto to = repo.commit("second", changes);
    const auto answer = filtered_path_between(repo.path(), from, to);
    ASSERT_TRUE(answer.has_value()) << answer.error().message();
    EXPECT_EQ(*answer, found);
  }
  GitFixture repo;
  repo.git({"config", "--global", "filter.conv.smudge", "cat"});
  const auto head = repo.commit("first", {{"a.txt", "1\n"}});
  // Git would read this text as an option if it stood where a commit belongs, so the call must
  // fail and not answer that no path was found.
  EXPECT_FALSE(filtered_path_between(repo.path(), "--output=/tmp/x", head).has_value());
}

}  // namespace
}  // namespace quorvanta::working_tree
