/*
 * Checks commit creation at two levels: the message formatter as a plain function, and the
 * commit_working_tree command run against a Git repository. The command takes what is in the
 * index, so each test stages its change with Git directly before calling the fixture's commit
 * helper. The results are then read back through Git itself, or as the error text of the answer.
 * GoogleTest builds a new fixture for each test, so a repository is shared by the steps of one
 * test but not between tests.
 */
#include <gtest/gtest.h>

#include <string>

#include "git_operation_log/git_operation_log.hpp"
#include "support/stand_in.hpp"
#include "working_tree/message.hpp"
#include "working_tree_repository.hpp"

namespace quorvanta::working_tree {
namespace {

using namespace std::string_literals;
using testing::write_file;

// The title is trimmed at both ends, but the description loses only trailing whitespace. Its
// leading blank lines stay: "\n\nafter blank lines  " follows the "Title\n\n" separator, which
// gives four newlines in a row.
TEST(CommitMessage, Layout) {
  struct Row {
    std::string title;
    std::string description;
    // Holds the finished message or the error text, whichever the row should produce.
    std::string expected;
  };
  // The s suffix matters on the NUL rows: a plain literal converted to std::string stops at the
  // first NUL, so "a\0b" would arrive as "a" and be accepted.
  const std::vector<Row> rows{
      {"  Title \t", "", "Title\n"},
      {"Title", " \n\t\n", "Title\n"},
      {" Title ", "  indented\n\n", "Title\n\n  indented\n"},
      {"Title", "\n\nafter blank lines  ", "Title\n\n\n\nafter blank lines\n"},
      {" \n\t", "description", "commit title cannot be empty"},
      {"a\0b"s, "", "commit message contains an unsupported NUL character"},
      {"Title", "text\n\0"s, "commit message contains an unsupported NUL character"},
  };
  for (const auto& row : rows) {
    const auto message = message::format_commit_message(row.title, row.description);
    EXPECT_EQ(message ? *message : message.error().message(), row.expected) << row.title;
  }
}

class Commit : public ::testing::Test {
 protected:
  // Sends the complete set of arguments with signing off, so no test here depends on a signing
  // key.
  commands::Answer commit(const std::string& title, bool amend = false, bool skip_hooks = false,
                          const std::string& description = "Body\n") {
    return repo.call("commit_working_tree", {{"title", title},
                                             {"description", description},
                                             {"amend", amend},
                                             {"sign", false},
                                             {"skipHooks", skip_hooks}});
  }

  testing::WorkingTreeRepository repo;
};

TEST_F(Commit, CommitsTheIndexAndAmendKeepsTheAuthor) {
  repo.commit("base", {{"a.txt", "1\n"}});
  write_file(repo.path() / "a.txt", "2\n");
  repo.git({"add", "a.txt"});
  const auto made = commit(" Change a ");
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ((*made)["contractVersion"], 1);
  EXPECT_EQ((*made)["commit"], repo.id("HEAD"));
  EXPECT_NE((*made)["output"].get<std::string>().find("Change a"), std::string::npos);
  // The title was passed as " Change a " and is stored trimmed. The last newline is added by git
  // log after the message, which itself ends in "Body\n".
  EXPECT_EQ(repo.git({"log", "-1", "--format=%B"}), "Change a\n\nBody\n\n");

  // Sets an author by hand, so that an amend which reset authorship to the committing identity
  // would show in the check below.
  repo.git({"commit", "--amend", "-q", "--no-edit", "--author=Original Author <orig@example.com>"});
  write_file(repo.path() / "b.txt", "b\n");
  repo.git({"add", "b.txt"});
  const auto amended = commit("Amended", true);
  ASSERT_TRUE(amended) << amended.error();
  EXPECT_EQ(repo.git({"log", "-1", "--format=%an <%ae>|%s"}),
            "Original Author <orig@example.com>|Amended\n");
  // The base commit and the amended one: a third would mean that the amend had added a commit and
  // not replaced HEAD.
  EXPECT_EQ(repo.git({"rev-list", "--count", "HEAD"}), "2\n");
}

TEST_F(Commit, RefusalsAndGitFailures) {
  repo.commit("base", {{"a.txt", "1\n"}});
  const auto empty_title = commit("  ");
  ASSERT_FALSE(empty_title);
  EXPECT_EQ(empty_title.error(), "commit title cannot be empty");

  // The index equals HEAD here, so it is Git that refuses. Its failures carry the "Git failed: "
  // prefix, which the title check above does not.
  const auto nothing = commit("Nothing staged");
  ASSERT_FALSE(nothing);
  EXPECT_TRUE(nothing.error().starts_with("Git failed: ")) << nothing.error();
  const auto log = git_operation_log::query(repo.path());
  // Must stop the test when the log is empty, because back() on an empty container is undefined.
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().command, "git commit --file=-");
  EXPECT_FALSE(log.back().succeeded);
}

TEST_F(Commit, FailingPreCommitHookComesBackAsItsMessage) {
  repo.commit("base", {{"a.txt", "1\n"}});
  testing::write_script(repo.path() / ".git/hooks/pre-commit",
                        "echo 'trailing whitespace in a.txt' >&2\nexit 1\n");
  write_file(repo.path() / "a.txt", "2\n");
  repo.git({"add", "a.txt"});
  // Git runs the hook before it reads the message, so a message longer than
  // a pipe holds is never read whole: the hook's words still come back.
  for (const auto& description : {"Body\n"s, std::string(1 << 20, 'x') + "\n"}) {
    // Both rounds can use the same staged change because a refused commit leaves the index alone.
    // The second description is 1,048,577 bytes long, far above the usual 64 KiB of a Linux pipe.
    const auto refused = commit("Change", false, false, description);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Git failed: trailing whitespace in a.txt") << description.size();
  }

  // The failing hook is still installed and the change still staged, so only the skip flag can
  // account for the success.
  const auto skipped = commit("Change", false, true);
  ASSERT_TRUE(skipped) << skipped.error();
}

// Each hook Git would run is found where Git looks for it (hooks/ or
// core.hooksPath), and skipping hooks leaves only prepare-commit-msg.
TEST_F(Commit, AHookWithAMissingInterpreterIsExplained) {
  struct Case {
    std::string name;
    std::string hook;
    std::string hooks_path;  // core.hooksPath, relative to the working tree (kept: last)
    bool skip_hooks = false;
    bool refused = true;
  };
  const std::vector<Case> cases{
      {"pre-commit", "pre-commit", "", false, true},
      {"commit-msg", "commit-msg", "", false, true},
      {"prepare-commit-msg skipped hooks", "prepare-commit-msg", "", true, true},
      {"pre-commit skipped", "pre-commit", "", true, false},
      {"commit-msg in core.hooksPath", "commit-msg", "tools/hooks", false, true},
  };
  repo.commit("base", {{"a.txt", "0\n"}});
  // Gives a.txt new content in each case. Without it, a case that follows a successful commit
  // could find nothing to commit and fail for that reason.
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto folder = c.hooks_path.empty() ? repo.path() / ".git/hooks" : repo.path() / c.hooks_path;
    if (!c.hooks_path.empty()) repo.git({"config", "core.hooksPath", c.hooks_path});
    const auto hook = folder / c.hook;
    testing::write_script(hook, "# File generated by pre-commit: https://pre-commit.com\n"
                                "INSTALL_PYTHON='/nowhere/bin/python3'\n"
                                "exec \"$INSTALL_PYTHON\" -mpre_commit hook-impl\n");
    write_file(repo.path() / "a.txt", std::to_string(++round) + "\n");
    repo.git({"add", "a.txt"});
    const auto made = commit("Change", false, c.skip_hooks);
    // Removed before the result is checked, so every path to the next case clears it. A pre-commit
    // hook left from the first case would refuse the second before its commit-msg hook ran.
    std::filesystem::remove(hook);
    if (!c.refused) {
      EXPECT_TRUE(made) << made.error();
      continue;
    }
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(),
              "`pre-commit` not found. Did you forget to activate your virtualenv?\n\n"
              "The `" + c.hook + "` hook was installed with `/nowhere/bin/python3`, but that Python "
              "executable no longer exists. Install pre-commit in an environment available to "
              "Quorvanta, then run `pre-commit install --install-hooks` in a system terminal.");
  }
}

}  // namespace
}  // namespace quorvanta::working_tree
