/*
 * Tests the reading side on which the plans rest: parsing Git's status and commit lists, resolving
 * revisions, testing ancestry and previewing changed files. The parsers are fed handmade text with
 * odd or broken lines, and the readers run against real repositories. Two tests make Git print
 * warnings on standard error, which must neither mix with the parsed output nor make a plan fail.
 */
#include <gtest/gtest.h>

#include "history_actions/file_preview.hpp"
#include "history_actions/readers.hpp"
#include "history_repository.hpp"

namespace quorvanta::history_actions {
namespace {

using testing::HistoryRepository;
using testing::write_file;

TEST(DirtyPathLines, TakeThePathAfterTheStatusLetters) {
  const std::string output =
      " M a.txt\n"
      "R  old.txt -> new.txt\n"
      "?? \"with space.txt\"\r\n"
      "\n"
      "??\n"
      "AB \x80"
      "broken\n"
      "?? \n"
      "A  arrow -> in -> name\n";
  EXPECT_EQ(parse_dirty_paths(output),
            (std::vector<std::string>{"a.txt", "new.txt", "\"with space.txt\"", "", "name"}));
}

TEST(CommitListLines, SplitAtTheFirstSeparator) {
  // Only the first separator splits, so c keeps the second one inside its subject, and b shows
  // that an empty subject is allowed.
  const auto commits = parse_commit_lines("a\x1fsubject\nb\x1f\nc\x1fx\x1fy\n", "bad");
  ASSERT_TRUE(commits);
  EXPECT_EQ(*commits, (std::vector<RebaseCommit>{{"a", "subject"}, {"b", ""}, {"c", "x\x1fy"}}));
  // A line without a separator spoils the whole list, and the error carries the text supplied by
  // the caller.
  EXPECT_EQ(parse_commit_lines("a\x1fok\nwarning: something\n", "the failure").error().message(),
            "Git failed: the failure");
}

TEST(HistoryReaders, ReadWhatGitKnows) {
  HistoryRepository repo;
  const auto first = repo.commit("first", {{"a.txt", "1\n"}});
  write_file(repo.path() / "b.txt", "2\n");
  repo.git({"add", "b.txt"});
  // Gives a commit with an empty subject, which readers must return as empty text and not as a
  // failure.
  repo.git({"commit", "-q", "--allow-empty-message", "-m", ""});
  const auto second = repo.id("HEAD");
  // An annotated tag is an object with its own id, so resolving "v1" to the commit requires
  // following the tag.
  repo.git({"tag", "-a", "-m", "tagged", "v1", first});
  repo.git({"checkout", "-q", "--orphan", "lone"});
  const auto lone = repo.commit("lone", {});
  repo.git({"checkout", "-q", "main"});
  const auto& path = repo.path();

  EXPECT_EQ(resolve_commit(path, "v1"), first);
  const auto tree = repo.id("HEAD^{tree}");
  // The tree's id exists in the repository, but it does not name a commit and is refused.
  EXPECT_FALSE(resolve_commit(path, tree));
  EXPECT_EQ(resolve_commit(path, "-v1").error().message(),
            "revision `-v1` cannot begin with \"-\"");

  // A commit counts as its own ancestor.
  EXPECT_EQ(is_ancestor(path, first, first), true);
  EXPECT_EQ(is_ancestor(path, first, second), true);
  EXPECT_EQ(is_ancestor(path, second, first), false);
  EXPECT_EQ(is_ancestor(path, lone, second), false);
  // An unknown commit is an error, not the answer false, which the line above gives for unrelated
  // commits.
  EXPECT_FALSE(is_ancestor(path, "no-such-commit", second));

  EXPECT_EQ(commit_subject(path, second), "");
  EXPECT_EQ(rebase_commits(path, second, second), std::vector<RebaseCommit>{});
  // The list holds what the second commit has and the first lacks, oldest first. From "second" to
  // "first" that is nothing; from the unrelated "lone" it is the entire history.
  EXPECT_EQ(rebase_commits(path, second, first), std::vector<RebaseCommit>{});
  EXPECT_EQ(rebase_commits(path, lone, second),
            (std::vector<RebaseCommit>{{first, "first"}, {second, ""}}));

  EXPECT_EQ(working_tree_paths(path), std::vector<std::string>{});
  // An untracked file is listed by its full path, although Git by default would name just the new
  // directory. The renamed file appears under its new name alone.
  write_file(path / "new" / "deep" / "file.txt", "x\n");
  repo.git({"mv", "a.txt", "moved.txt"});
  EXPECT_EQ(working_tree_paths(path),
            (std::vector<std::string>{"moved.txt", "new/deep/file.txt"}));
}

// A warning on standard error must not end up in an id or fail a plan.
TEST(HistoryReaders, GitWarningsStayOutOfIdsAndListings) {
  HistoryRepository repo;
  const auto base = repo.commit("base", {{"a.txt", "a\n"}});
  const auto script = repo.root() / "warning-git";
  // The wrapper prints a warning on standard error and then hands over to the real git, so output
  // and exit code stay genuine.
  testing::write_script(script, "echo 'warning: something to say' >&2\nexec git \"$@\"\n");
  testing::ScopedEnvironment environment;
  environment.set("QUORVANTA_GIT", script.string());
  discovery_cache::advance();
  const auto head = repo.commit("head", {{"b.txt", "b\n"}});

  EXPECT_EQ(resolve_commit(repo.path(), "HEAD"), head);
  EXPECT_EQ(rebase_commits(repo.path(), base, head), (std::vector<RebaseCommit>{{head, "head"}}));
  const auto plan = repo.answer("plan_reset", {{"target", base}});
  EXPECT_EQ(plan["head"], head);
  EXPECT_EQ(plan["commits"].size(), 1u);
  EXPECT_EQ(plan["files"].size(), 1u);
  discovery_cache::advance();
}

TEST(FilePreview, CountsEachFileByItsNewPath) {
  HistoryRepository repo;
  std::string lines;
  // Twenty common lines make the moved files similar enough for Git to see renames. The last line
  // differs per file, so each new file best matches its own old one.
  for (int line = 0; line < 20; ++line) lines += "line " + std::to_string(line) + "\n";
  const auto base = repo.commit("base", {{"a.txt", lines + "a\n"},
                                         {"b.txt", lines + "b\n"},
                                         {"c.txt", lines + "c\n"},
                                         {"gone.txt", "1\n2\n"},
                                         {"edit.txt", "x\n"},
                                         {"image.bin", std::string("\0\1\2", 3)},
                                         {"with space.txt", "s\n"}});
  for (const auto* name : {"a", "b", "c"}) {
    repo.git({"mv", std::string(name) + ".txt", std::string(name) + "-moved.txt"});
    write_file(repo.path() / (std::string(name) + "-moved.txt"),
               lines + name + "\nextra\n");
  }
  repo.git({"rm", "-q", "gone.txt"});
  write_file(repo.path() / "edit.txt", "y\nz\nw\n");
  write_file(repo.path() / "image.bin", std::string("\3\4\0", 3));
  write_file(repo.path() / "with space.txt", "s\nt\n");
  repo.git({"add", "-A"});
  repo.git({"commit", "-q", "-m", "change"});
  const auto head = repo.id("HEAD");

  const auto preview = file_preview(repo.path(), base, head);
  ASSERT_TRUE(preview) << preview.error().message();
  Json rows = Json::array();
  for (const auto& file : preview->files) {
    // Just the first status letter is compared, since a rename carries a similarity score behind
    // it.
    rows.push_back({file.path, file.old_path.value_or(""), file.status.substr(0, 1),
                    *file.additions, *file.deletions, file.binary, file.old_mode});
  }
  EXPECT_EQ(rows, Json::parse(R"([
    ["a-moved.txt", "a.txt", "R", 1, 0, false, ""],
    ["b-moved.txt", "b.txt", "R", 1, 0, false, ""],
    ["c-moved.txt", "c.txt", "R", 1, 0, false, ""],
    ["edit.txt", "", "M", 3, 1, false, ""],
    ["gone.txt", "", "D", 0, 2, false, ""],
    ["image.bin", "", "M", 0, 0, false, ""],
    ["with space.txt", "", "M", 1, 0, false, ""]
  ])"));
  // Additions are 1 + 1 + 1 for the renames, 3 for edit.txt and 1 for "with space.txt"; deletions
  // are 1 for edit.txt and 2 for gone.txt. The binary file adds nothing. Swapping the two commits
  // swaps the totals.
  EXPECT_EQ(preview->additions, 7u);
  EXPECT_EQ(preview->deletions, 3u);

  const auto reverse = file_preview(repo.path(), head, base);
  ASSERT_TRUE(reverse);
  EXPECT_EQ(reverse->additions, 3u);
  EXPECT_EQ(reverse->deletions, 7u);

  // With a rename limit too small (the user's own: a repository's is not
  // honoured on the program's own reads), Git skips rename detection and warns
  // on standard error: the plan still succeeds and lists additions and deletions.
  repo.git({"config", "--global", "diff.renameLimit", "1"});
  const auto plan = repo.answer("plan_reset", {{"target", base}});
  // The three renames now count as three deletions and three additions, which with the four other
  // files makes 10. Each new file has 22 lines and each old one 21, so the totals are 66 + 3 + 1
  // and 63 + 1 + 2.
  EXPECT_EQ(plan["files"].size(), 10u);
  EXPECT_EQ(plan["additions"], 3 * 22 + 3 + 1);
  EXPECT_EQ(plan["deletions"], 3 * 21 + 1 + 2);
}

TEST(FilePreview, SameCommitsRunNoGitAndBadListingsAreRefused) {
  // The path does not exist, so starting Git there would fail; equal ids must be answered before
  // that.
  EXPECT_TRUE(file_preview("/nonexistent", "abc", "abc")->files.empty());
  // A rename needs two paths and has one here, and the modification below has none. The explicit
  // lengths keep the zero bytes that end the fields.
  EXPECT_EQ(parse_file_preview("", std::string("R100\0only-one\0", 14)).error().message(),
            "Git failed: unexpected Git rename preview output");
  EXPECT_EQ(parse_file_preview("", std::string("M\0", 2)).error().message(),
            "Git failed: unexpected Git file preview output");
}

}  // namespace
}  // namespace quorvanta::history_actions
