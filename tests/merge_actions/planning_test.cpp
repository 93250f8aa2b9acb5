/*
 * Checks what a merge plan says before anything is merged: its kind, the commits and files it
 * would bring, and the paths that are dirty. Plans are requested for merges into the checked-out
 * branch and into other branches, and the operation log shows when Git was asked to probe for
 * conflicts. Refusals are compared by their exact text and must leave the repository as it was.
 * The parser for commit previews is also tested directly on text, and a script standing in for an
 * older Git covers the version check.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "merge_actions/merge_repository.hpp"
#include "merge_actions/queries.hpp"
#include "process_environment/discovery_cache.hpp"
#include "support/stand_in.hpp"

namespace quorvanta::merge_actions {
namespace {

using testing::MergeRepository;
using testing::write_file;

// Keeps the order of the plan, so comparing the result also checks that commits are listed oldest
// first.
std::vector<std::string> commit_ids(const Json& plan) {
  std::vector<std::string> ids;
  for (const auto& commit : plan["commits"]) ids.push_back(commit["id"]);
  return ids;
}

// Takes the paths out of the file entries and ignores their other fields.
std::vector<std::string> file_paths(const Json& plan) {
  std::vector<std::string> paths;
  for (const auto& file : plan["files"]) paths.push_back(file["path"]);
  return paths;
}

// Gives each test its own repository, with `main` checked out and a clean working tree at the
// start.
class MergePlanning : public ::testing::Test {
 protected:
  MergeRepository repo;
};

TEST_F(MergePlanning, KindFollowsTheGraphAndOnlyDivergedHistoriesAreProbed) {
  struct Case {
    std::string target;
    std::string kind;
    std::vector<std::string> commits;
    std::vector<std::string> files;
    std::vector<std::string> logged;  // the conflict probe, when one ran
  };
  // The expected command has HEAD by name and the target as the full id it resolved to, which is
  // why the rows pass `repo.clean` and not `clean`.
  const auto probe = [&](const std::string& target) {
    return "git merge-tree --write-tree HEAD " + target;
  };
  // The kind follows from where the branches stand. `main` and `behind` are contained in HEAD, and
  // `ahead` contains HEAD, so these need no probe and log nothing. `clean` and `clash` have
  // diverged, and just the probe can tell a merge from a conflict. Files are those the target
  // changed since the merge base: `clean` lists `b.txt` but not `c.txt`, which `main` changed.
  const std::vector<Case> cases = {
      {"main", "alreadyUpToDate", {}, {}, {}},
      {"behind", "alreadyUpToDate", {}, {}, {}},
      {"ahead", "fastForward", {repo.ahead1, repo.ahead2}, {"x.txt"}, {}},
      {"clean", "mergeCommit", {repo.clean}, {"b.txt"}, {"ok " + probe(repo.clean)}},
      // Conflicts are an answer of the probe, not a failure of it.
      {"clash", "conflict", {repo.clash}, {"c.txt"}, {"ok " + probe(repo.clash)}},
  };
  for (const auto& test : cases) {
    // Without this the log would still hold the probes of earlier rows, and the comparison with
    // one row's commands would fail.
    ASSERT_TRUE(git_operation_log::clear(repo.path()));
    const auto plan = repo.plan(test.target);
    ASSERT_TRUE(plan) << test.target << ": " << plan.error();
    EXPECT_EQ((*plan)["kind"], test.kind) << test.target;
    EXPECT_EQ((*plan)["head"], repo.head) << test.target;
    EXPECT_EQ((*plan)["target"], repo.id(test.target)) << test.target;
    EXPECT_EQ(commit_ids(*plan), test.commits) << test.target;
    EXPECT_EQ(file_paths(*plan), test.files) << test.target;
    EXPECT_EQ(repo.logged_runs(), test.logged) << test.target;
  }

  // A branch merged with itself has its own tip as the merge base. For `clean` below it is `base`,
  // where the two histories parted.
  const auto same = repo.plan("main");
  EXPECT_EQ((*same)["mergeBase"], repo.head);
  const auto clean = repo.plan("clean");
  std::vector<std::string> keys;
  // Collected in iteration order and compared as a list, so the test fixes the order of the keys
  // as well as their names.
  for (const auto& [key, value] : clean->items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"contractVersion", "target", "targetName", "head",
                                            "mergeBase", "subject", "kind", "commits", "files",
                                            "additions", "deletions", "dirtyPaths"}));
  EXPECT_EQ((*clean)["contractVersion"], 1);
  EXPECT_EQ((*clean)["mergeBase"], repo.base);
  EXPECT_EQ((*clean)["subject"], "clean");
  EXPECT_EQ((*clean)["commits"], Json::parse(R"([{"id":")" + repo.clean + R"(","subject":"clean"}])"));
  // `b.txt` is new and holds two lines, hence two additions and no deletions.
  EXPECT_EQ((*clean)["additions"], 2);
  EXPECT_EQ((*clean)["deletions"], 0);
  EXPECT_EQ((*clean)["dirtyPaths"], Json::array());
}

TEST_F(MergePlanning, ATagWithBlanksAroundItPlansItsCommit) {
  // An annotated tag is an object with an id of its own. The plan must name the commit behind it,
  // because that is the id execution compares and merges.
  repo.git({"tag", "-a", "-m", "release", "v1", repo.clean});
  // Blanks, tabs and line feeds around the name are dropped before it is resolved, and
  // `targetName` shows the trimmed form.
  const auto tagged = repo.plan(" \tv1\n");
  ASSERT_TRUE(tagged) << tagged.error();
  EXPECT_EQ((*tagged)["target"], repo.clean);
  EXPECT_EQ((*tagged)["targetName"], "v1");
  // After its name is replaced, the plan made through the branch must equal the tag's in every
  // field, so the way a commit was named has no other effect.
  auto by_branch = repo.plan("clean");
  (*by_branch)["targetName"] = "v1";
  EXPECT_EQ(*tagged, *by_branch);
}

TEST_F(MergePlanning, RefusalsChangeNothing) {
  // An orphan branch starts without a parent, so its commit has no common ancestor with `main`.
  // Going back to `main` afterwards matters, because the destination cases below expect it to be
  // the checked-out branch.
  repo.git({"checkout", "-q", "--orphan", "unrelated"});
  repo.commit("elsewhere", {{"z.txt", "z\n"}});
  repo.git({"checkout", "-q", "main"});
  // Checks `behind` out in a second worktree. Moving that branch from here would leave the other
  // worktree's files out of step with its HEAD, so it is refused as a destination.
  const auto linked = repo.add_worktree("linked", "behind");
  const auto before = repo.state();
  struct Case {
    std::string command;
    Json arguments;
    std::string error;
  };
  // A target that begins with `-` is refused by name, so Git can't take it for an option. For a
  // merge into a branch the source has to be exactly the checked-out branch: `clash` is another
  // branch, and ` main` with its blank isn't trimmed as a merge target would be. Source and
  // destination must also differ.
  const std::vector<Case> cases = {
      {"plan_merge", {{"target", " \n "}}, "choose a branch or commit to merge"},
      {"plan_merge", {{"target", "absent"}}, "Git failed: fatal: Needed a single revision"},
      {"plan_merge", {{"target", "-p"}}, "revision `-p` cannot begin with \"-\""},
      {"plan_merge", {{"target", "unrelated"}}, "the selected commits share no history"},
      {"plan_merge_into_branch", {{"destination", "clean"}, {"source", "clash"}},
       "choose a different local branch as the merge destination"},
      {"plan_merge_into_branch", {{"destination", "main"}, {"source", "main"}},
       "choose a different local branch as the merge destination"},
      {"plan_merge_into_branch", {{"destination", "clean"}, {"source", " main"}},
       "choose a different local branch as the merge destination"},
      {"plan_merge_into_branch", {{"destination", "behind"}, {"source", "main"}},
       "the selected branch is checked out in another worktree"},
      {"plan_merge_into_branch", {{"destination", "absent"}, {"source", "main"}},
       "Git failed: fatal: Needed a single revision"},
  };
  for (const auto& test : cases) {
    const auto refused = repo.call(test.command, test.arguments);
    ASSERT_FALSE(refused) << test.arguments.dump();
    EXPECT_EQ(refused.error(), test.error) << test.arguments.dump();
  }
  EXPECT_EQ(repo.state(), before);

  // Done after the state comparison, since detaching HEAD changes the repository. The source
  // `main` is still at HEAD, but no branch is checked out that could match it.
  repo.git({"checkout", "-q", "--detach", "main"});
  const auto detached = repo.plan_into("clean", "main");
  ASSERT_FALSE(detached);
  EXPECT_EQ(detached.error(), "merge requires a checked out branch");
}

TEST_F(MergePlanning, BareRepositoriesAndUnfinishedOperationsAreRefused) {
  const auto origin = repo.add_origin();
  testing::TestApp app;
  const auto bare = app.call("plan_merge", {{"path", origin.string()}, {"target", "main"}});
  ASSERT_FALSE(bare);
  EXPECT_EQ(bare.error(), "bare repositories do not support merge actions");
  const auto bare_into = app.call("plan_merge_into_branch", {{"path", origin.string()},
                                                             {"destination", "x"},
                                                             {"source", "main"}});
  ASSERT_FALSE(bare_into);
  EXPECT_EQ(bare_into.error(), "finish the current Git operation before merging");

  // The conflict makes Git exit with a failure, which the helper turns into an exception. The
  // exception is expected here; what the test needs is the unfinished merge it leaves behind.
  EXPECT_THROW(repo.git({"merge", "-q", "clash"}), std::runtime_error);
  const auto merging = repo.plan("clean");
  ASSERT_FALSE(merging);
  EXPECT_EQ(merging.error(), "finish or abort the current Git operation before merging");
  const auto merging_into = repo.plan_into("clean");
  ASSERT_FALSE(merging_into);
  EXPECT_EQ(merging_into.error(), "finish the current Git operation before merging");
}

// Uses the plain repository, in which nothing has been committed. `main` then names no commit, so
// a merge fails on resolving it, while a merge into a branch fails earlier for want of a
// checked-out branch.
TEST(MergePlanningUnborn, NeedsACommitOrABranch) {
  testing::BranchRepository repo;
  const auto plan = repo.call("plan_merge", {{"target", "main"}});
  ASSERT_FALSE(plan);
  EXPECT_EQ(plan.error(), "Git failed: fatal: Needed a single revision");
  const auto into = repo.call("plan_merge_into_branch", {{"destination", "x"}, {"source", "main"}});
  ASSERT_FALSE(into);
  EXPECT_EQ(into.error(), "merge requires a checked out branch");
}

// The roles are turned round here: `head` is the destination's tip and `target` the tip of `main`.
// `ahead` already contains `main` and is up to date, while `behind` can fast-forward. Where there
// is something to merge, the commit is `ours`, whichever branch receives it.
TEST_F(MergePlanning, IntoABranchTheDestinationReceivesTheCheckedOutBranch) {
  struct Case {
    std::string destination;
    std::string kind;
    std::vector<std::string> commits;
  };
  const std::vector<Case> cases = {
      {"ahead", "alreadyUpToDate", {}},
      {"behind", "fastForward", {repo.head}},
      {"clean", "mergeCommit", {repo.head}},
      {"clash", "conflict", {repo.head}},
  };
  for (const auto& test : cases) {
    const auto plan = repo.plan_into(test.destination);
    ASSERT_TRUE(plan) << test.destination << ": " << plan.error();
    EXPECT_EQ((*plan)["kind"], test.kind) << test.destination;
    EXPECT_EQ((*plan)["head"], repo.id(test.destination)) << test.destination;
    EXPECT_EQ((*plan)["target"], repo.head) << test.destination;
    EXPECT_EQ((*plan)["targetName"], "main") << test.destination;
    EXPECT_EQ((*plan)["subject"], "ours") << test.destination;
    EXPECT_EQ(commit_ids(*plan), test.commits) << test.destination;
  }
  // The log was not cleared between the rows, so it covers all four plans. Two entries mean that
  // just the diverged destinations were probed. Both sides are given as ids, since HEAD is not the
  // receiving side.
  const auto logged = repo.logged_runs();
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0], "ok git merge-tree --write-tree " + repo.clean + " " + repo.head);
  EXPECT_EQ(logged[1], "ok git merge-tree --write-tree " + repo.clash + " " + repo.head);
}

TEST_F(MergePlanning, DirtyPathsNameRenamesByTheirNewPathAndKeepUntrackedNamesWhole) {
  // `git mv` stages a rename, which has an old and a new path; the plan lists the new one. The
  // untracked file has ` -> ` in its name, the way a rename is often printed, and must not be
  // split there.
  repo.git({"mv", "a.txt", "renamed.txt"});
  write_file(repo.path() / "new.txt", "n\n");
  write_file(repo.path() / "odd -> name.txt", "o\n");
  const auto plan = repo.plan("clean");
  ASSERT_TRUE(plan) << plan.error();
  EXPECT_EQ((*plan)["dirtyPaths"], Json::parse(R"(["renamed.txt","new.txt","odd -> name.txt"])"));
  // The same dirty tree gives an empty list here: a merge into a branch that isn't checked out
  // doesn't touch the working tree, so there is nothing to warn about.
  const auto into = repo.plan_into("clean");
  ASSERT_TRUE(into) << into.error();
  EXPECT_EQ((*into)["dirtyPaths"], Json::array());
}

// Subjects are read from Git's standard output: a carriage return inside a
// subject is part of it, not the end of a terminal line.
TEST_F(MergePlanning, SubjectsKeepCarriageReturnsAndMayBeEmpty) {
  // Reusing the tree of `main` gives commits without file changes, which is enough for a test of
  // subjects.
  const auto tree = repo.id("main^{tree}");
  auto first = repo.git({"commit-tree", tree, "-p", "main", "-m", "left\rright"});
  // Git ends the printed id with a line feed, which must go before the id can serve as a parent or
  // be compared.
  first.pop_back();
  auto second = repo.git({"commit-tree", tree, "-p", first, "-m", ""});
  second.pop_back();
  // `commit-tree` makes commits that no branch reaches. The branch gives the second one a name to
  // plan by, and the first is reached as its parent.
  repo.git({"branch", "returns", second});
  const auto plan = repo.plan("returns");
  ASSERT_TRUE(plan) << plan.error();
  // The plan's subject is that of the target's tip, the second commit, whose message is empty. An
  // empty subject must not drop the commit from the list either.
  EXPECT_EQ((*plan)["subject"], "");
  EXPECT_EQ((*plan)["commits"],
            Json::parse(R"([{"id":")" + first + R"(","subject":"left\rright"},{"id":")" + second +
                        R"(","subject":""}])"));
}

// Each record is a 40-digit id, the separator byte 0x1f and the subject, ended by a line feed. The
// parser returns the records in the order read, or an error for the whole text.
TEST(MergeCommitPreviews, ReadLogLines) {
  const std::string one(40, '1');
  const std::string two(40, '2');
  struct Case {
    std::string output;
    std::vector<MergeCommitPreview> commits;
  };
  // Empty lines between records are skipped, and a carriage return just before the line feed
  // counts as part of the line's end. Only the first separator splits, so a subject may contain
  // another. The literals are cut after `\x1f` because a hex escape takes in every hex digit that
  // follows: `\x1fb` would be read as one escape.
  const std::vector<Case> cases = {
      {"", {}},
      {one + "\x1f" + "first\n\n" + two + "\x1f" + "second\n", {{one, "first"}, {two, "second"}}},
      {one + "\x1f" + "crlf\r\n", {{one, "crlf"}}},
      {one + "\x1f" + "a\x1f" + "b\n", {{one, "a\x1f" "b"}}},
      {one + "\x1f\n", {{one, ""}}},
  };
  for (const auto& test : cases) {
    const auto commits = parse_merge_commits(test.output);
    ASSERT_TRUE(commits) << test.output;
    EXPECT_EQ(*commits, test.commits) << test.output;
  }
  // One line without a separator makes the whole result an error, although the record before it is
  // valid; a shortened commit list would mislead the user.
  const auto broken = parse_merge_commits(one + "\x1f" + "ok\n" + "no separator\n");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().message(), "Git failed: unexpected Git merge commit preview output");
}

// A Git older than 2.38 cannot merge without a working tree: planning a
// diverged merge says so instead of guessing, while fast-forwards still plan.
TEST_F(MergePlanning, OlderGitCannotPreviewDivergedMerges) {
  const auto script = repo.root().path() / "git-2.37";
  // The script answers `--version` itself and hands other commands to the real Git. Everything
  // except the reported version thus works as usual, and a refusal can come only from the version
  // check.
  testing::write_script(script,
                        "[ \"$1\" = --version ] && { echo 'git version 2.37.0'; exit 0; }\n"
                        "exec git \"$@\"\n");
  testing::ScopedEnvironment environment;
  environment.set("QUORVANTA_GIT", script.string());
  // Comes after the variable is set, so that the Git looked up for the plans below is the script.
  // The error text with 2.37.0 confirms it.
  discovery_cache::advance();

  const std::string needed =
      "previewing this merge needs Git 2.38 or newer (merge-tree --write-tree); "
      "found Git 2.37.0";
  // Both targets have diverged from `main`, one cleanly and one in conflict. Without the probe the
  // two can't be told apart, so both get the same refusal.
  for (const auto& refused : {repo.plan("clean"), repo.plan_into("clash")}) {
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), needed);
  }
  EXPECT_EQ(repo.plan("ahead").value()["kind"], "fastForward");
  EXPECT_EQ(repo.plan_into("behind").value()["kind"], "fastForward");
  EXPECT_EQ(repo.plan("behind").value()["kind"], "alreadyUpToDate");
  // The plans that succeeded needed no probe, and the refused ones stopped before starting
  // `merge-tree`, so not even a failed run is logged.
  EXPECT_TRUE(repo.logged_runs().empty());
}

}  // namespace
}  // namespace quorvanta::merge_actions
