#include "commit_details/blame.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <unordered_set>

#include "commit_details/blame_cache.hpp"
#include "commit_details/text_fields.hpp"
#include "git_command/paused_repositories.hpp"
#include "git_command/run_origin.hpp"
#include "support/fifo.hpp"
#include "support/git_fixture.hpp"
#include "support/git_script.hpp"
#include "support/scoped_environment.hpp"
#include "support/temp_directory.hpp"

namespace quorvanta::commit_details::patch {
namespace {

using testing::GitFixture;

// Reads `git blame --porcelain`, where a commit's fields appear only the
// first time the commit does: an independent reading to compare with.
std::vector<LineBlame> read_porcelain(const std::string& text) {
  std::map<std::string, LineBlame> commits;
  std::vector<LineBlame> result;
  LineBlame current;
  std::size_t offset = 0;
  while (offset < text.size()) {
    const auto end = text.find('\n', offset);
    const std::string line = text.substr(offset, end - offset);
    offset = end + 1;
    if (line.starts_with('\t')) {
      auto& known = commits[current.commit];
      if (!known.author_name.empty()) {
        current.author_name = known.author_name;
        current.authored_at = known.authored_at;
        current.subject = known.subject;
      } else {
        known = current;
      }
      result.push_back(current);
    } else if (line.size() > 41 && line[40] == ' ' && line.find(' ') == 40) {
      const auto segments = split_whitespace(line);
      current = LineBlame{};
      current.commit = std::string(segments[0]);
      current.original_line = *parse_unsigned(segments[1]);
      current.line = *parse_unsigned(segments[2]);
    } else if (line.starts_with("author ")) {
      current.author_name = line.substr(7);
    } else if (line.starts_with("author-time ")) {
      current.authored_at = std::stoll(line.substr(12));
    } else if (line.starts_with("summary ")) {
      current.subject = line.substr(8);
    }
  }
  return result;
}

class Blame : public ::testing::Test {
 protected:
  void SetUp() override {
    first = repo.commit("First", {{"f.txt", "1\n2\n3\n4\n5\n6\n"}});
    second = repo.commit("Second", {{"f.txt", "1\nTWO\n3\n4\nFIVE\n6\n"}});
  }
  GitFixture repo;
  std::string first;
  std::string second;
};

TEST_F(Blame, RangesMatchGitsOwnBlame) {
  for (const auto& [start, end] : {std::pair<std::uint64_t, std::uint64_t>{1, 6}, {2, 2}, {4, 5}}) {
    const auto payload =
        query_line_blame_in_repository(repo.path(), "HEAD", "f.txt", start, end, 5);
    ASSERT_TRUE(payload) << payload.error().message();
    EXPECT_EQ(payload->revision, second);
    EXPECT_EQ(payload->path, "f.txt");
    const auto expected = read_porcelain(
        repo.git({"blame", "--porcelain", "-L", std::to_string(start) + "," + std::to_string(end),
                  second, "--", "f.txt"}));
    EXPECT_EQ(payload->lines, expected) << start << "," << end;
    EXPECT_EQ(payload->lines.size(), end - start + 1);
  }
  const Json json = *query_line_blame_in_repository(repo.path(), first, "f.txt", 2, 2, 5);
  EXPECT_EQ(json.dump(),
            R"({"contractVersion":1,"generation":5,"revision":")" + first +
                R"(","path":"f.txt","lines":[{"line":2,"originalLine":2,"commit":")" + first +
                R"(","authorName":"Quorvanta Test","authoredAt":1704110400,"subject":"First"}]})");
}

TEST_F(Blame, RangesAreCheckedBeforeGitRuns) {
  for (const auto& [start, end] :
       {std::pair<std::uint64_t, std::uint64_t>{0, 1}, {3, 2}, {1, 2002}}) {
    const auto refused =
        query_line_blame_in_repository("/nonexistent", "HEAD", "f.txt", start, end, 1);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "invalid blame line range");
  }
  // 2,001 lines pass the check; Git blames the lines the file has.
  const auto long_range = query_line_blame_in_repository(repo.path(), "HEAD", "f.txt", 1, 2001, 1);
  ASSERT_TRUE(long_range) << long_range.error().message();
  EXPECT_EQ(long_range->lines.size(), 6u);
  const auto beyond = query_line_blame_in_repository(repo.path(), "HEAD", "f.txt", 7, 8, 1);
  ASSERT_FALSE(beyond);
  EXPECT_EQ(beyond.error().message(), "Git failed: fatal: file f.txt has only 6 lines");
  const auto missing = query_line_blame_in_repository(repo.path(), "HEAD", "none.txt", 1, 1, 1);
  // Git names the resolved id the blame ran on.
  EXPECT_EQ(missing.error().message(), "Git failed: fatal: no such path none.txt in " + second);
  const auto target = repo.root() / "written";
  EXPECT_FALSE(
      query_line_blame_in_repository(repo.path(), "--output=" + target.string(), "f.txt", 1, 1, 1));
  EXPECT_FALSE(std::filesystem::exists(target));
}

// A file the repository gives a textconv: the automatic reads replace it
// with one that shows the content as it is, and blame reads the content as
// it is without starting any program, once per version or otherwise. Both
// blames answer what Git's own blame of the plain content says.
TEST_F(Blame, AFileWithATextconvIsBlamedWithoutStartingAProgram) {
  repo.commit("Attributes", {{".gitattributes", "*.txt diff=shown\n"}});
  const auto third = repo.commit("Third", {{"f.txt", "1\nTWO\n3\nfour\nFIVE\n6\n"}});
  const auto trace = repo.root() / "trace";
  repo.git({"config", "diff.shown.textconv", (repo.root() / "never").string()});
  testing::ScopedEnvironment environment;
  environment.set("GIT_TRACE", trace.string());

  const auto expected = read_porcelain(
      repo.git({"blame", "--no-textconv", "--porcelain", "-L", "1,6", third, "--", "f.txt"}));
  std::filesystem::remove(trace);
  const auto payload = query_line_blame_in_repository(repo.path(), "HEAD", "f.txt", 1, 6, 1);
  ASSERT_TRUE(payload) << payload.error().message();
  EXPECT_EQ(payload->lines, expected);
  std::unordered_set<std::uint64_t> wanted{1, 2, 3, 4, 5, 6};
  const auto removed = run_removed_line_blame(repo.path(), third, "f.txt", 1, 6, wanted);
  ASSERT_TRUE(removed);
  EXPECT_EQ(*removed, expected);

  // Git traces every program it starts; the blames started none.
  const auto traced = testing::read_file(trace);
  EXPECT_NE(traced.find("blame"), std::string::npos) << "no trace was written";
  EXPECT_EQ(traced.find("run_command"), std::string::npos) << traced;
}

// A blame that does not answer is refused with why: stopped for making no
// progress (naming the file it waited on when there is one), or how Git ended
// when it failed without a word; never "Git failed: " and nothing more.
TEST_F(Blame, AStoppedOrSilentBlameSaysWhy) {
  testing::ScopedEnvironment window;
  window.set("QUORVANTA_NO_PROGRESS_WINDOW_MS", "300");
  const git_command::ActingFor viewing(git_command::RunOrigin::View);
  testing::TempDirectory scratch;
  const testing::Fifo fifo(scratch.path() / "held");
  const std::string waits_on_fifo = "exec cat '" + fifo.path().string() + "'";
  struct Case {
    std::string name;
    std::string on_blame;  // what the stand-in Git does for a blame
    std::string message;
  };
  for (const auto& [name, on_blame, message] : {
           Case{"hangs", "exec sleep 60", "Git blame made no progress and was stopped"},
           Case{"waits on a FIFO", waits_on_fifo,
                "Git blame made no progress and was stopped: " + fifo.path().string() +
                    " is a FIFO, not a regular file"},
           Case{"fails silently", "exit 1", "Git failed: git blame exited with status 1 and said nothing"},
           Case{"is killed", "kill -9 $$", "Git failed: git blame was ended by signal 9"},
       }) {
    SCOPED_TRACE(name);
    testing::TempDirectory scripts;
    const testing::GitScript git(scripts.path(), "case \" $* \" in *' blame '*) " + on_blame + ";; esac\n"
                                                 "exec git \"$@\"\n");
    const auto outcome = testing::without_waiting(
        {&fifo}, [&] { return query_line_blame_in_repository(repo.path(), "HEAD", "f.txt", 1, 6, 1); });
    git_command::resume_repository(repo.path());
    EXPECT_FALSE(outcome.released);
    ASSERT_FALSE(outcome.value);
    EXPECT_EQ(outcome.value.error().message(), message);
  }
}

}  // namespace
}  // namespace quorvanta::commit_details::patch
