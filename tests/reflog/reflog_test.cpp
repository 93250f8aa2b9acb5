/*
 * Checks how reflog lines are parsed and which commits `list_reflog` reports as lost, meaning
 * commits the reflog names but no ref reaches. The parser is tested alone on lines whose fields
 * are split by the byte 0x1f. The remaining tests share a fixture that builds a real repository,
 * moves its refs so that commits are left behind, and compares the command's JSON answer. They
 * also pin what must not happen: a `rev-list` run on an empty repository, duplicate entries, or a
 * cost that grows with the number of candidates.
 */
#include "reflog/reflog.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "support/counted_git.hpp"
#include "support/git_fixture.hpp"
#include "support/scoped_environment.hpp"
#include "support/temp_directory.hpp"
#include "support/test_app.hpp"

namespace quorvanta::reflog {
namespace {

using testing::GitFixture;

TEST(ReflogLine, ReadsFieldsAndRefusesMissingOnes) {
  // The literals are cut after some separators because a hex escape swallows every hex digit that
  // follows: "\x1fc" would be one escape, not a separator and the letter c.
  const auto entry = parse_reflog_entry(
      "refs/heads/main@{2}\x1f"
      "c\x1fh\x1f+17\x1fsub\x1fject");
  ASSERT_TRUE(entry);
  // Only the first four separators split the line, so a later one stays in the message:
  // "sub\x1fject" is one field. The subject is empty because the line does not carry it.
  EXPECT_EQ(*entry, (ReflogEntry{"refs/heads/main@{2}", "c", "h", "sub\x1fject", 17, ""}));
  Json json = *entry;
  // Comparing the dumped text also pins the order of the keys and the escaping of the separator.
  EXPECT_EQ(json.dump(), R"({"selector":"refs/heads/main@{2}","commit":"c","shortCommit":"h",)"
                         R"("message":"sub\u001fject","createdAt":17,"subject":""})");
  EXPECT_EQ(parse_reflog_entry("HEAD@{0}\x1f"
                               "c\x1fh\x1f"
                               "5\x1f")
                ->message,
            "");
  // Without the last separator the message is empty too, just as when the separator is there with
  // nothing after it.
  EXPECT_EQ(parse_reflog_entry("HEAD@{0}\x1f"
                               "c\x1fh\x1f"
                               "5")
                ->message,
            "");

  // An empty selector or commit, or too few fields, makes the entry invalid. A time that is empty,
  // negative, a bare plus or too large is a timestamp error: the twenty nines exceed even an
  // unsigned 64-bit number, which ends at 18446744073709551615.
  const struct {
    std::string line;
    std::string error;
  } failures[] = {
      {"\x1f"
       "c\x1fh\x1f"
       "5\x1fm",
       "invalid reflog entry"},
      {"HEAD@{0}\x1f\x1fh\x1f"
       "5\x1fm",
       "invalid reflog entry"},
      {"HEAD@{0}\x1f"
       "c",
       "invalid reflog entry"},
      {"warning: something", "invalid reflog entry"},
      {"HEAD@{0}\x1f"
       "c\x1fh\x1f\x1fm",
       "invalid reflog timestamp"},
      {"HEAD@{0}\x1f"
       "c\x1fh\x1f-5\x1fm",
       "invalid reflog timestamp"},
      {"HEAD@{0}\x1f"
       "c\x1fh\x1f+\x1fm",
       "invalid reflog timestamp"},
      {"HEAD@{0}\x1f"
       "c\x1fh\x1f"
       "99999999999999999999\x1fm",
       "invalid reflog timestamp"},
  };
  for (const auto& [line, error] : failures) {
    const auto parsed = parse_reflog_entry(line);
    ASSERT_FALSE(parsed) << line;
    EXPECT_EQ(parsed.error().message(), "Git failed: " + error) << line;
  }
}

class LostCommits : public ::testing::Test {
 protected:
  // A failed call is recorded as a test failure and gives a null Json, so the caller's comparison
  // still runs instead of dereferencing a missing answer.
  Json list() {
    auto answer = app.call("list_reflog", {{"path", repo.path().string()}});
    if (!answer) {
      ADD_FAILURE() << answer.error();
      return Json();
    }
    return *answer;
  }

  // Declared before the app, so it is destroyed after it.
  GitFixture repo;
  testing::TestApp app;
};

TEST_F(LostCommits, ANewRepositoryRunsNoReflogRead) {
  // Git appends its trace to the file when GIT_TRACE is an absolute path, so the file shows which
  // commands ran.
  testing::TempDirectory trace;
  testing::ScopedEnvironment environment;
  environment.set("GIT_TRACE", (trace / "trace").string());
  EXPECT_EQ(list(), Json::array());
  EXPECT_EQ(testing::read_file(trace / "trace").find("rev-list"), std::string::npos);
}

TEST_F(LostCommits, ACommitLeftBehindByAResetIsListedOnce) {
  repo.commit("base", {{"a.txt", "1\n"}});
  EXPECT_EQ(list(), Json::array());
  const auto lost = repo.commit("lost", {{"a.txt", "2\n"}});
  repo.git({"reset", "-q", "--hard", "HEAD~1"});

  // The reset is entry 0 of main's reflog, which puts the lost commit at entry 1. HEAD's reflog
  // names the same commit, yet one entry is expected, under the branch's selector.
  const Json expected = Json::array({Json({{"selector", "refs/heads/main@{1}"},
                                           {"commit", lost},
                                           {"shortCommit", lost.substr(0, 7)},
                                           {"message", "commit: lost"},
                                           {"createdAt", 1704110400},
                                           {"subject", "lost"}})});
  EXPECT_EQ(list().dump(), expected.dump());

  // Git's trace lines on standard error are not reflog lines.
  testing::ScopedEnvironment environment;
  environment.set("GIT_TRACE", "1");
  EXPECT_EQ(list().dump(), expected.dump());
}

// main: ten commits, then twelve dated long before them. A reflog entry for
// the tenth commit names a commit that main holds twelve commits down, where
// Git's date-ordered walk of "--reflog --not --all" gives up early.
TEST_F(LostCommits, ACommitDownABranchWithBackwardDatesIsNotLost) {
  std::string stream;
  for (int index = 0; index < 22; ++index) {
    const auto message = "c" + std::to_string(index);
    // Commits c0 to c9 are dated from 1700000000 in steps of 100, and c10 to c21 from 1600000010,
    // so every later commit is older than its ancestors up to c9.
    const auto time = index < 10 ? 1'700'000'000 + index * 100 : 1'600'000'000 + index;
    stream += "commit refs/heads/main\ncommitter Q <q@example.com> " + std::to_string(time) + " +0000\n";
    stream += "data " + std::to_string(message.size()) + "\n" + message + "\n";
  }
  repo.fast_import(stream);
  repo.git({"reset", "-q", "--hard", "main"});
  // The tip is c21, so twelve steps down is c9, the tenth commit. The cut at 40 characters drops
  // the newline after the id.
  const auto deep = repo.git({"rev-parse", "main~12"}).substr(0, 40);
  // Visiting the commit with a detached HEAD is what writes its entry in HEAD's reflog.
  repo.git({"checkout", "-q", "--detach", deep});
  repo.git({"checkout", "-q", "main"});
  // This guards the premise: were Git's single walk to answer correctly here, the expectation
  // below would prove nothing.
  ASSERT_NE(repo.git({"rev-list", "--reflog", "--not", "--all"}), "") << "the walk no longer stops early";
  EXPECT_EQ(list(), Json::array());

  // Left behind for real, it is listed.
  repo.git({"reset", "-q", "--hard", deep + "~1"});
  // Main now ends at c8. The old tip c21 is left behind as well, so the check asks only that c9 is
  // among the entries.
  const auto listed = list();
  EXPECT_TRUE(std::ranges::any_of(listed, [&](const Json& entry) { return entry["commit"] == deep; }))
      << listed.dump();
}

TEST_F(LostCommits, SubjectsComeBackWhole) {
  const auto base = repo.commit("base", {{"a.txt", "1\n"}});
  // A separator inside the subject would cut it short if the subject were read up to the next one.
  const auto separated = repo.commit(
      "a\x1f"
      "b",
      {{"a.txt", "2\n"}});
  repo.git({"reset", "-q", "--hard", base});
  // Moved to without a reflog message.
  auto silent = repo.git({"commit-tree", "-p", base, "-m", "silent", base + "^{tree}"});
  // `commit-tree` prints the id with a newline, which has to go before the id is used as an
  // argument.
  silent.pop_back();
  // With `--no-deref` HEAD itself takes the id and is detached; otherwise main would move. The
  // commit is then named by HEAD's reflog alone.
  repo.git({"update-ref", "--no-deref", "HEAD", silent});
  repo.git({"reset", "-q", "--hard", base});

  std::map<std::string, std::string> messages;
  std::map<std::string, std::string> subjects;
  for (const auto& entry : list()) {
    messages[entry["commit"].get<std::string>()] = entry["message"].get<std::string>();
    subjects[entry["commit"].get<std::string>()] = entry["subject"].get<std::string>();
  }
  // The commits' own subjects, whatever the reflog line says.
  EXPECT_EQ(subjects, (std::map<std::string, std::string>{{silent, "silent"},
                                                          {separated,
                                                           "a\x1f"
                                                           "b"}}));
  EXPECT_EQ(messages, (std::map<std::string, std::string>{{silent, ""},
                                                          {separated,
                                                           "commit: a\x1f"
                                                           "b"}}));
}

// Commits made in one fast-import run and named only by HEAD reflog entries
// written beside Git's own: a handful of Git runs instead of hundreds.
std::vector<std::string> lost_commits(const GitFixture& repo, const std::string& base, int count) {
  std::string stream;
  for (int index = 0; index < count; ++index) {
    const auto message = "lost " + std::to_string(index);
    stream += "commit refs/heads/lost\ncommitter Q <q@example.com> 1704110400 +0000\n";
    stream += "data " + std::to_string(message.size()) + "\n" + message + "\n";
    // Only the first commit names its parent; the later ones follow the branch's tip. The branch
    // is deleted at the end, so a second call starts from the base again.
    if (index == 0) stream += "from " + base + "\n";
  }
  repo.fast_import(stream);

  std::vector<std::string> commits;
  std::string log;
  auto previous = base;
  // Oldest first, without the base, so each id can serve as the old value of the next reflog line.
  const auto listed = repo.git({"rev-list", "--reverse", "refs/heads/lost", "^" + base});
  for (std::size_t start = 0; start < listed.size();) {
    const auto end = listed.find('\n', start);
    commits.push_back(listed.substr(start, end - start));
    // A reflog line holds the old id, the new id, the identity, the time and the zone, then a tab
    // and the message.
    log += previous + " " + commits.back() + " Q <q@example.com> 1704110400 +0000\tcheckout: x\n";
    previous = commits.back();
    start = end + 1;
  }
  // The temporary stream is closed at the end of this statement, so the lines are on disk before
  // Git runs again.
  std::ofstream(repo.path() / ".git" / "logs" / "HEAD", std::ios::app) << log;
  // Deleting the branch removes its reflog too, which leaves HEAD's entries as the only trace of
  // the commits.
  repo.git({"update-ref", "-d", "refs/heads/lost"});
  return commits;
}

TEST_F(LostCommits, AtMost200AreListedOnceEachInAsManyGitRunsAsOne) {
  const auto base = repo.commit("base", {{"a.txt", "1\n"}});
  const testing::CountedGit git(repo.root() / "bin");
  lost_commits(repo, base, 1);
  ASSERT_EQ(list().size(), 1u);
  const auto runs_for_one = git.runs();
  // The first of these has the same parent, message and date as the commit of the earlier call,
  // hence the same id: the reflog names it twice.
  const auto lost = lost_commits(repo, base, 250);
  ASSERT_EQ(lost.size(), 250u);

  const auto entries = list();
  // Confirming 250 candidates costs no more Git runs than confirming one.
  EXPECT_LE(git.runs() - runs_for_one, runs_for_one);
  ASSERT_EQ(entries.size(), 200u);
  std::set<std::string> commits;
  for (const auto& entry : entries) commits.insert(entry["commit"].get<std::string>());
  // A set drops repeats, so 200 ids here means that none of the 200 entries repeats a commit.
  EXPECT_EQ(commits.size(), 200u);
  for (const auto& commit : commits) {
    EXPECT_NE(std::find(lost.begin(), lost.end(), commit), lost.end());
  }
}

}  // namespace
}  // namespace quorvanta::reflog
