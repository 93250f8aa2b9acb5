/*
 * Tests moving commits onto a new base: the current branch, another named branch, or a selected
 * run at the tip. Plan commands report what would move; execute commands take the ids seen in
 * review and refuse when head, target or branch no longer match. When the current branch is
 * rebased, local changes are stashed and a small JSON record names the stash; both go once the
 * changes are back, while a conflict leaves both in place for a later clean-up. The last two tests
 * call the stash functions directly to pin down when stash and record are kept.
 */
#include <gtest/gtest.h>

#include <functional>

#include "history_actions/squash_stash.hpp"
#include "history_repository.hpp"
#include "repository/inspection.hpp"

namespace quorvanta::history_actions {
namespace {

using testing::HistoryRepository;
using testing::read_file;
using testing::write_file;

// main: base - m1 - m2 (HEAD). "ahead": main + a1. "topic": base - t1 (diverged).
class Rebase : public ::testing::Test {
 protected:
  // topic forks before m1 and touches a file of its own, so main and topic rebase onto each other
  // without conflict. The last checkout matters: tests start on main at m2.
  void SetUp() override {
    base = repo.commit("base", {{"a.txt", "1\n"}});
    repo.git({"checkout", "-q", "-b", "topic"});
    t1 = repo.commit("t1", {{"t.txt", "t\n"}});
    repo.git({"checkout", "-q", "main"});
    m1 = repo.commit("m1", {{"m.txt", "1\n"}});
    m2 = repo.commit("m2", {{"m.txt", "1\n2\n"}});
    repo.git({"branch", "ahead"});
    repo.git({"checkout", "-q", "ahead"});
    a1 = repo.commit("a1", {{"n.txt", "n\n"}});
    repo.git({"checkout", "-q", "main"});
  }

  static std::vector<std::string> subjects(const Json& plan) {
    std::vector<std::string> result;
    for (const auto& commit : plan["commits"]) result.push_back(commit["subject"]);
    return result;
  }
  static std::vector<std::string> paths(const Json& plan) {
    std::vector<std::string> result;
    for (const auto& file : plan["files"]) result.push_back(file["path"]);
    return result;
  }

  std::string state_file() const {
    return (repo.path() / ".git" / "quorvanta" / "squash-stash.json").string();
  }

  HistoryRepository repo;
  std::string base, t1, m1, m2, a1;
};

TEST_F(Rebase, PlansClassifyTheMove) {
  struct Case {
    std::string command;
    Json arguments;
    std::string kind, head, merge_base, target_name;
    // For a fast-forward these are the commits the branch gains, such as a1; for a rebase they are
    // the ones replayed. A path touched by two commits appears once, as m.txt does.
    std::vector<std::string> commits, files;
  };
  // The merge base decides the kind. If it is the target, nothing has to move; if it is the head,
  // the branch can fast-forward; if it is neither, as with main and topic meeting at base, commits
  // are replayed. With HEAD as target it is both, and alreadyUpToDate wins. The last row takes its
  // head from topic, not from the checked-out main.
  const Case cases[] = {
      {"plan_rebase", {{"target", "HEAD"}}, "alreadyUpToDate", m2, m2, "HEAD", {}, {}},
      {"plan_rebase", {{"target", base}}, "alreadyUpToDate", m2, base, base, {}, {}},
      {"plan_rebase", {{"target", "  ahead \n"}}, "fastForward", m2, m2, "ahead", {"a1"},
       {"n.txt"}},
      {"plan_rebase", {{"target", "topic"}}, "rebase", m2, base, "topic", {"m1", "m2"},
       {"m.txt"}},
      {"plan_rebase_branch", {{"branch", " topic "}, {"target", "main"}}, "rebase", t1, base,
       "main", {"t1"}, {"t.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.arguments.dump());
    const auto plan = repo.answer(c.command, c.arguments);
    EXPECT_EQ(plan["kind"], c.kind);
    EXPECT_EQ(plan["head"], c.head);
    EXPECT_EQ(plan["mergeBase"], c.merge_base);
    EXPECT_EQ(plan["targetName"], c.target_name);
    EXPECT_EQ(subjects(plan), c.commits);
    EXPECT_EQ(paths(plan), c.files);
  }
}

TEST_F(Rebase, PlanRefusals) {
  struct Case {
    std::string command;
    Json arguments;
    std::string expected;
  };
  // With both names blank the branch is reported, so it is checked before the target. main~1
  // resolves to a commit and refs/heads/topic to a real branch, yet both are refused: a plain
  // local branch name is required.
  const Case cases[] = {
      {"plan_rebase", {{"target", "  "}}, "choose a branch or commit to rebase onto"},
      {"plan_rebase_branch", {{"branch", " "}, {"target", ""}},
       "choose a branch to rebase"},
      {"plan_rebase_branch", {{"branch", "topic"}, {"target", " "}},
       "choose a branch or commit to rebase onto"},
      // Names that are no local branch must never reach `git rebase`.
      {"plan_rebase_branch", {{"branch", "-xtouch${IFS}x"}, {"target", "main"}},
       "-xtouch${IFS}x is not a local branch"},
      {"plan_rebase_branch", {{"branch", "main~1"}, {"target", "topic"}},
       "main~1 is not a local branch"},
      {"plan_rebase_branch", {{"branch", "refs/heads/topic"}, {"target", "main"}},
       "refs/heads/topic is not a local branch"},
      {"plan_rebase_branch", {{"branch", "missing"}, {"target", "main"}},
       "missing is not a local branch"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.dump());
    EXPECT_EQ(repo.refusal(c.command, c.arguments), c.expected);
  }
}

TEST_F(Rebase, SelectionPlans) {
  // main: base - m1 - m2; select the tip run and move it onto topic.
  const auto plan = repo.answer("plan_rebase_selection",
                                {{"commits", {m2, m1.substr(0, 9)}}, {"target", " topic "}});
  EXPECT_EQ(plan["kind"], "rebase");
  EXPECT_EQ(plan["mergeBase"], base);
  EXPECT_EQ(plan["target"], t1);
  EXPECT_EQ(plan["targetName"], "topic");
  // The request listed m2 first and shortened m1, yet the plan comes out in replay order, oldest
  // first.
  EXPECT_EQ(subjects(plan), (std::vector<std::string>{"m1", "m2"}));

  const std::string range =
      "select a continuous range on the checked-out branch ending at its tip; omitted "
      "commits cannot be silently removed by rebase";
  struct Case {
    Json commits;
    std::string target;
    std::string expected;
  };
  // The duplicate is found although one id is shortened, so ids are resolved before they are
  // compared. {m1} leaves out the tip m2, and {m2, m1, base} reaches down to the root, which has
  // no commit before it to replay from. HEAD as target is m2 itself, part of the selection.
  const Case cases[] = {
      {Json::array(), "topic", "select between 1 and 500 commits to rebase"},
      {{m1, m1.substr(0, 8)}, "topic", "the rebase selection contains duplicate commits"},
      {{m1}, "topic", range},
      {{m2, m1, base}, "topic", range},
      {{m2}, "HEAD", "choose a target outside the selected commits"},
      {{m2}, "", "Git failed: fatal: Needed a single revision"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.commits.dump());
    EXPECT_EQ(repo.refusal("plan_rebase_selection", {{"commits", c.commits}, {"target", c.target}}),
              c.expected);
  }
  // A merge that brought side commits is merged history.
  repo.git({"merge", "-q", "--no-ff", "-m", "merge topic", "topic"});
  const auto merge = repo.id("HEAD");
  EXPECT_EQ(repo.refusal("plan_rebase_selection", {{"commits", {merge}}, {"target", "ahead"}}),
            "the selection includes merged history; use interactive rebase to review "
            "its full commit plan");
  // Same commit, now without a branch: the changed answer shows that the branch check comes before
  // the one for merges.
  repo.git({"checkout", "-q", "--detach"});
  EXPECT_EQ(repo.refusal("plan_rebase_selection", {{"commits", {merge}}, {"target", "ahead"}}),
            "rebase selected requires a checked-out branch");
}

TEST_F(Rebase, LocalChangesComeBackWithTheirIndexAndUndoRoundTrips) {
  // Gives a.txt one content in the index and another in the working tree. A restore that ignored
  // the index would bring back the edit but lose the staged version.
  write_file(repo.path() / "a.txt", "staged\n");
  repo.git({"add", "a.txt"});
  write_file(repo.path() / "a.txt", "staged then edited\n");
  write_file(repo.path() / "untracked.txt", "u\n");
  const auto index_before = repo.git({"ls-files", "-s", "a.txt"});
  const auto stashes_before = repo.git({"stash", "list"});

  const auto result = repo.answer(
      "execute_rebase", {{"target", "topic"}, {"expectedHead", m2}, {"expectedTarget", t1}});
  EXPECT_EQ(result["repository"]["repositoryState"], "clean");
  EXPECT_EQ(result["commit"], repo.id("HEAD"));
  EXPECT_EQ(repo.id("HEAD~2"), t1);
  EXPECT_EQ(repo.git({"ls-files", "-s", "a.txt"}), index_before);
  EXPECT_EQ(read_file(repo.path() / "a.txt"), "staged then edited\n");
  EXPECT_EQ(read_file(repo.path() / "untracked.txt"), "u\n");
  EXPECT_EQ(repo.git({"stash", "list"}), stashes_before);
  EXPECT_FALSE(std::filesystem::exists(state_file()));

  std::vector<std::string> commands;
  for (const auto& entry : repo.operation_log()) commands.push_back(entry["command"]);
  // The rebase runs against the full commit id, not the name topic, so it uses the commit that was
  // checked against expectedTarget.
  EXPECT_NE(std::ranges::find(commands, "git rebase " + t1), commands.end());

  // Undo moves the branch back; the local changes are not part of the entry.
  repo.git({"reset", "-q", "--hard"});
  std::filesystem::remove(repo.path() / "untracked.txt");
  const auto after = repo.state();
  const auto undone = repo.undo();
  ASSERT_TRUE(undone) << undone.error();
  EXPECT_EQ((*undone)["message"], "Undid Rebase onto topic.");
  EXPECT_EQ(repo.id("HEAD"), m2);
  const auto redone = repo.redo();
  ASSERT_TRUE(redone) << redone.error();
  EXPECT_EQ(repo.state(), after);
}

TEST_F(Rebase, AConflictPausesWithTheStashKept) {
  repo.git({"checkout", "-q", "topic"});
  // m1 also adds m.txt, with different content, so the replay stops at its first commit.
  const auto clash = repo.commit("clash", {{"m.txt", "other\n"}});
  repo.git({"checkout", "-q", "main"});
  write_file(repo.path() / "untracked.txt", "u\n");

  // A conflict counts as an answer, not a refusal: the caller gets the rebase state and Git's
  // output to carry on with.
  const auto result = repo.answer(
      "execute_rebase", {{"target", "topic"}, {"expectedHead", m2}, {"expectedTarget", clash}});
  EXPECT_EQ(result["repository"]["repositoryState"], "rebase");
  EXPECT_NE(result["output"].get<std::string>().find("CONFLICT"), std::string::npos);
  // The changes cannot go back on top of a half-finished rebase, so the record must outlive the
  // pause for the later clean-up to find the stash.
  EXPECT_TRUE(std::filesystem::exists(state_file()));
  EXPECT_NE(repo.git({"stash", "list"}).find("Quorvanta auto-stash before rebase"),
            std::string::npos);
  const auto log = repo.operation_log();
  // Without this flag the loop would pass even if no entry matched the command.
  bool rebase_logged = false;
  for (const auto& entry : log) {
    if (entry["command"] == "git rebase " + clash) {
      rebase_logged = true;
      EXPECT_EQ(entry["succeeded"], false);
    }
  }
  EXPECT_TRUE(rebase_logged);
  EXPECT_FALSE(repo.undo());  // nothing was recorded

  // Once the rebase is aborted, the stale clean-up brings the changes back.
  repo.git({"rebase", "--abort"});
  ASSERT_TRUE(repo.call("cleanup_stale_interactive_rebase_plan_state"));
  EXPECT_EQ(read_file(repo.path() / "untracked.txt"), "u\n");
  EXPECT_FALSE(std::filesystem::exists(state_file()));
  EXPECT_EQ(repo.git({"stash", "list"}), "");
}

TEST_F(Rebase, ExecuteRefusalsChangeNothing) {
  struct Case {
    std::string name;
    // Called for every row without a test for emptiness, so a row with no setup passes an empty
    // lambda; an empty std::function would throw std::bad_function_call.
    std::function<void()> prepare;
    std::string command;
    Json arguments;
    std::string expected;
  };
  // expectedTarget has to be the commit id: topic is refused even though it names t1. For a branch
  // rebase, expectedHead is that branch's tip, so base does not fit topic, which stands at t1.
  const Case cases[] = {
      {"stale head", [] {}, "execute_rebase",
       {{"target", "topic"}, {"expectedHead", m1}, {"expectedTarget", t1}},
       "HEAD changed; review the rebase action again"},
      {"target named by branch", [] {}, "execute_rebase",
       {{"target", "topic"}, {"expectedHead", m2}, {"expectedTarget", "topic"}},
       "repository history changed; review the rebase action again"},
      {"already based", [] {}, "execute_rebase",
       {{"target", base}, {"expectedHead", m2}, {"expectedTarget", base}},
       "the current branch is already based on the selected target"},
      {"branch moved", [] {}, "execute_rebase_branch",
       {{"branch", "topic"}, {"target", "main"}, {"expectedHead", base}, {"expectedTarget", m2}},
       "branch changed; review the rebase action again"},
      {"option-like branch", [] {}, "execute_rebase_branch",
       {{"branch", "-xtouch${IFS}x"}, {"target", "main"}, {"expectedHead", t1},
        {"expectedTarget", m2}},
       "-xtouch${IFS}x is not a local branch"},
      {"branch already based", [] {}, "execute_rebase_branch",
       {{"branch", "ahead"}, {"target", "main"}, {"expectedHead", a1}, {"expectedTarget", m2}},
       "ahead is already based on the selected target"},
      {"another branch with an untracked file",
       [&] { write_file(repo.path() / "untracked.txt", "u\n"); }, "execute_rebase_branch",
       {{"branch", "topic"}, {"target", "main"}, {"expectedHead", t1}, {"expectedTarget", m2}},
       "rebasing another branch requires a clean working tree; switch to that branch "
       "first"},
      {"selection on another branch", [] {}, "execute_rebase_selection",
       {{"commits", {m2}}, {"target", "topic"}, {"expectedHead", m2}, {"expectedTarget", t1},
        {"expectedBranch", "other"}},
       "checked-out branch changed; review the selected rebase again"},
      {"selection stale head", [] {}, "execute_rebase_selection",
       {{"commits", {m2}}, {"target", "topic"}, {"expectedHead", m1}, {"expectedTarget", t1},
        {"expectedBranch", "main"}},
       "repository history changed; review the selected rebase again"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    // Taken after prepare, so a change made by the row itself does not count against the command.
    // untracked.txt stays for the two rows that follow.
    const auto before = repo.state();
    EXPECT_EQ(repo.refusal(c.command, c.arguments), c.expected);
    EXPECT_EQ(repo.state(), before);
  }
  EXPECT_EQ(repo.operation_log(), Json::array());
  // git rebase reads a leading -x as its option to run a shell command, here touch with ${IFS} as
  // the blank. A file named x would mean the branch name had been passed on as an option.
  EXPECT_FALSE(std::filesystem::exists(repo.path() / "x"));
}

TEST_F(Rebase, BranchRebaseLeavesTheBranchCheckedOutAndUndoRestoresTheTree) {
  const auto result =
      repo.answer("execute_rebase_branch", {{"branch", "topic"},
                                            {"target", "main"},
                                            {"expectedHead", t1},
                                            {"expectedTarget", m2}});
  EXPECT_EQ(result["repository"]["head"]["name"], "topic");
  EXPECT_EQ(result["commit"], repo.id("topic"));
  EXPECT_EQ(repo.id("topic~1"), m2);
  const auto after = repo.state();
  const auto undone = repo.undo();
  ASSERT_TRUE(undone) << undone.error();
  EXPECT_EQ((*undone)["message"], "Undid Rebase topic onto main.");
  EXPECT_EQ(repo.id("topic"), t1);
  // The checked-out branch moved back with its working tree.
  EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
  // m.txt came with m1 and m2, so it must go when topic returns to t1.
  EXPECT_FALSE(std::filesystem::exists(repo.path() / "m.txt"));
  ASSERT_TRUE(repo.redo());
  EXPECT_EQ(repo.state(), after);
}

TEST_F(Rebase, SelectionRebaseMovesOnlyTheSelectedCommits) {
  // With this setting Git moves other branches that point into the replayed range. side points at
  // m1 and must stay there, so the command has to override the setting.
  repo.git({"config", "rebase.updateRefs", "true"});
  repo.git({"branch", "side", m1});
  const auto result = repo.answer("execute_rebase_selection", {{"commits", {m1, m2}},
                                                               {"target", "topic"},
                                                               {"expectedHead", m2},
                                                               {"expectedTarget", t1},
                                                               {"expectedBranch", "main"}});
  EXPECT_EQ(repo.id("main~2"), t1);
  EXPECT_EQ(repo.id("side"), m1);  // not carried along
  EXPECT_EQ(result["commit"], repo.id("main"));
}

TEST(RebaseAutoStash, KeepAndDeleteRules) {
  HistoryRepository repo;
  const auto base = repo.commit("base", {{"a.txt", "1\n"}});
  repo.commit("second", {{"b.txt", "2\n"}});
  const auto summary = [&] { return *repository::open_repository(repo.path()); };
  const auto file = repo.path() / ".git" / "quorvanta" / "squash-stash.json";

  // A clean tree makes no stash and no file.
  ASSERT_TRUE(squash_stash::save_for_action(summary(), "rebase"));
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_TRUE(squash_stash::restore_squash_stash(repo.path()));

  // Another stash pushed after ours: ours is applied by id but stays listed.
  write_file(repo.path() / "a.txt", "mine\n");
  ASSERT_TRUE(squash_stash::save_for_action(summary(), "rebase"));
  // refs/stash names the newest stash, so the id is read before another stash is pushed.
  const auto ours = repo.id("refs/stash");
  EXPECT_EQ(read_file(file), R"({"commit":")" + ours + R"(","checkout":"refs/heads/main","action":"rebase"})");
  // The first save left the tree clean, which by itself would let a save succeed. The pending
  // record is therefore checked first, so it cannot be overwritten and its stash forgotten.
  EXPECT_EQ(squash_stash::save_for_action(summary(), "rebase").error().message(),
            "local changes from a previous history action still need to be restored "
            "before starting another history action");
  write_file(repo.path() / "b.txt", "other\n");
  // This pushes ours down to stash@{1}; a restore that took the top entry would bring back the
  // change to b.txt instead of a.txt.
  repo.git({"stash", "push", "-q", "-m", "user stash"});
  ASSERT_TRUE(squash_stash::restore_squash_stash(repo.path()));
  EXPECT_EQ(read_file(repo.path() / "a.txt"), "mine\n");
  EXPECT_NE(repo.git({"stash", "list"}).find("Quorvanta auto-stash before rebase"),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(file));
  repo.git({"checkout", "-q", "--", "."});
  repo.git({"stash", "clear"});

  // Restored on another checkout: the file goes, the stash stays, its id is named.
  write_file(repo.path() / "a.txt", "again\n");
  ASSERT_TRUE(squash_stash::save_for_action(summary(), "squash"));
  const auto kept = repo.id("refs/stash");
  repo.git({"checkout", "-q", "--detach", base});
  // The stash was made on refs/heads/main and HEAD is now detached, so the changes are not
  // applied. Removing the record keeps it from holding up later actions, and the id in the message
  // is what leads back to the stash.
  EXPECT_EQ(squash_stash::restore_squash_stash(repo.path()).error().message(),
            "local changes remain in auto-stash " + kept +
                "; restore it on the original checkout after finishing the current changes");
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(repo.id("refs/stash"), kept);
  repo.git({"checkout", "-q", "main"});

  // A file without an action is a squash stash; broken JSON stays and is reported.
  write_file(file, R"({"commit":")" + kept + R"(","checkout":"refs/heads/main"})");
  // This time the recorded stash is on top of the list, so it is dropped once applied.
  ASSERT_TRUE(squash_stash::restore_squash_stash(repo.path()));
  EXPECT_EQ(read_file(repo.path() / "a.txt"), "again\n");
  EXPECT_EQ(repo.git({"stash", "list"}), "");
  write_file(file, "{broken");
  EXPECT_TRUE(squash_stash::restore_squash_stash(repo.path())
                  .error()
                  .message()
                  .starts_with("invalid history-action auto-stash recovery state: "));
  // Unlike the wrong checkout above, an unreadable record is kept, as deleting it would lose the
  // pointer to a stash that may still exist.
  EXPECT_TRUE(std::filesystem::exists(file));
}

TEST(RebaseAutoStash, AStashPushThatLeavesNoStashIsRefused) {
  HistoryRepository repo;
  // The script ends with success when one of its arguments is push and hands other calls to the
  // git found on PATH, so reading the repository still works.
  const auto script = repo.root() / "stashless-git";
  // Git that answers `stash push` with success without making a stash, as it
  // does when the only change is inside a submodule.
  testing::write_script(script,
                        "for a in \"$@\"; do [ \"$a\" = push ] && exit 0; done\nexec git \"$@\"\n");
  repo.commit("base", {{"a.txt", "1\n"}});
  write_file(repo.path() / "a.txt", "changed\n");
  testing::ScopedEnvironment environment;
  environment.set("QUORVANTA_GIT", script.string());
  discovery_cache::advance();
  // A successful exit is not enough: the save looks for the new stash as well. Going on without
  // one would start the rebase with local changes in place and nothing recorded to restore.
  EXPECT_EQ(squash_stash::save_for_action(*repository::open_repository(repo.path()), "rebase")
                .error()
                .message(),
            "could not identify the rebase auto-stash; rebase was not performed");
  EXPECT_FALSE(std::filesystem::exists(repo.path() / ".git" / "quorvanta" / "squash-stash.json"));
  discovery_cache::advance();
}

}  // namespace
}  // namespace quorvanta::history_actions
