/*
 * Covers cherry-pick and revert of a single commit, first as plans that list files and line counts
 * and then as commands that write one commit. The fixture offers a plain commit, a merge with
 * different files on its two sides and a HEAD that contains neither, so the choice of mainline
 * parent and the reachability tests give distinct results. Executions take the HEAD the user last
 * saw and refuse when it has moved. Refusals made before Git starts leave state and log alone,
 * whereas a conflict leaves the operation open and is logged as failed.
 */
#include <gtest/gtest.h>

#include <functional>

#include "history_actions/pick.hpp"
#include "history_repository.hpp"
#include "repository/inspection.hpp"

namespace quorvanta::history_actions {
namespace {

using testing::HistoryRepository;
using testing::write_file;

// main:   base - mainline (HEAD)
// other:  base - picked            (adds o.txt with two lines)
// mergy:  base - x1 - merge(x1, y1) (y1 adds y.txt with two lines, x1 adds x.txt with three)
class Pick : public ::testing::Test {
 protected:
  // The branches start while main is still at base, and "mainline" is committed last. HEAD
  // therefore contains base but not the picked commit or the merge.
  void SetUp() override {
    base = repo.commit("base", {{"a.txt", "1\n"}});
    repo.git({"checkout", "-q", "-b", "other"});
    picked = repo.commit("picked", {{"o.txt", "o\no\n"}});
    repo.git({"checkout", "-q", "-b", "y", "main"});
    y1 = repo.commit("y1", {{"y.txt", "y\ny\n"}});
    repo.git({"checkout", "-q", "-b", "mergy", "main"});
    x1 = repo.commit("x1", {{"x.txt", "x\nx\nx\n"}});
    // Merging y while on mergy makes x1 the first parent and y1 the second. Compared with parent 1
    // the merge brings y.txt, compared with parent 2 it brings x.txt.
    repo.git({"merge", "-q", "--no-ff", "-m", "merge y", "y"});
    merge = repo.id("HEAD");
    repo.git({"checkout", "-q", "main"});
    head = repo.commit("mainline", {{"m.txt", "m\n"}});
  }

  static std::vector<std::string> paths(const Json& plan) {
    std::vector<std::string> result;
    for (const auto& file : plan["files"]) result.push_back(file["path"]);
    return result;
  }

  HistoryRepository repo;
  std::string base, picked, y1, x1, merge, head;
};

TEST_F(Pick, PlansCompareWithTheChosenParent) {
  struct Case {
    std::string command;
    Json mainline;
    std::string commit;
    std::vector<std::string> files;
    bool reachable;
  };
  // A merge planned without a mainline is compared with its first parent, as the equal file lists
  // of the second and third case show, but the plan still reports the mainline as null. HEAD~1 is
  // base, a root commit, so its plan has to work without any parent. Plans are given for reachable
  // and unreachable commits alike; the flag just reports which it is.
  const Case cases[] = {
      {"plan_cherry_pick", nullptr, "other", {"o.txt"}, false},
      {"plan_cherry_pick", nullptr, "mergy", {"y.txt"}, false},
      {"plan_cherry_pick", 1, "mergy", {"y.txt"}, false},
      {"plan_cherry_pick", 2, "mergy", {"x.txt"}, false},
      {"plan_cherry_pick", nullptr, "HEAD", {"m.txt"}, true},
      {"plan_revert", nullptr, "HEAD~1", {"a.txt"}, true},
      {"plan_revert", nullptr, "other", {"o.txt"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.commit + " " + c.mainline.dump());
    Json arguments = {{"commit", c.commit}};
    // A null mainline is left out of the request altogether, not sent as null.
    if (!c.mainline.is_null()) arguments["mainline"] = c.mainline;
    const auto plan = repo.answer(c.command, arguments);
    EXPECT_EQ(plan["commit"], repo.id(c.commit));
    EXPECT_EQ(plan["head"], head);
    EXPECT_EQ(plan["mainline"], c.mainline);
    EXPECT_EQ(paths(plan), c.files);
    // The two commands name the same fact differently, because it speaks against a cherry-pick but
    // is required for a revert.
    const auto* key = c.command == "plan_cherry_pick" ? "alreadyReachable" : "reachableFromHead";
    EXPECT_EQ(plan[key], c.reachable);
    EXPECT_EQ(plan.back(), c.reachable);  // the reachability key closes the record
  }
  const auto plan = repo.answer("plan_cherry_pick", {{"commit", "mergy"}, {"mainline", 2}});
  EXPECT_EQ(plan["parents"], Json::array({x1, y1}));
  EXPECT_EQ(plan["subject"], "merge y");
  // Seen from y1, the merge adds the three lines of x.txt.
  EXPECT_EQ(plan["additions"], 3);
}

TEST_F(Pick, ARevertPlanListsWhatTheRevertDoes) {
  // "picked" added o.txt with two lines: its revert deletes them.
  const auto revert = repo.answer("plan_revert", {{"commit", "other"}});
  ASSERT_EQ(revert["files"].size(), 1u);
  EXPECT_EQ(revert["files"][0]["status"], "D");
  EXPECT_EQ(revert["files"][0]["additions"], 0);
  EXPECT_EQ(revert["files"][0]["deletions"], 2);
  EXPECT_EQ(revert["files"][0]["oldMode"], "100644");
  // Git writes mode 000000 for a side on which the file does not exist, here the side after the
  // revert.
  EXPECT_EQ(revert["files"][0]["newMode"], "000000");
  EXPECT_EQ(revert["additions"], 0);
  EXPECT_EQ(revert["deletions"], 2);
  const auto pick = repo.answer("plan_cherry_pick", {{"commit", "other"}});
  EXPECT_EQ(pick["files"][0]["status"], "A");
  EXPECT_EQ(pick["additions"], 2);
}

TEST(ReversedChange, TakesEachKindOfChangeBack) {
  using commit_details::files::ChangedFile;
  struct Case {
    ChangedFile change;
    std::string status, path;
    std::optional<std::string> old_path;
  };
  // Additions and deletions differ, 5 and 1, so that a reversal which forgets to swap them is
  // noticed in each case.
  const auto file = [](std::string status, std::string path, std::optional<std::string> old_path) {
    ChangedFile change;
    change.status = std::move(status);
    change.path = std::move(path);
    change.old_path = std::move(old_path);
    change.additions = 5;
    change.deletions = 1;
    return change;
  };
  // Added and deleted trade places, a modification stays one, and a rename swaps its two paths but
  // keeps its score. A copy is undone by deleting the copy; its source was never touched, so no
  // old path remains.
  const Case cases[] = {
      {file("A", "new.txt", std::nullopt), "D", "new.txt", std::nullopt},
      {file("D", "gone.txt", std::nullopt), "A", "gone.txt", std::nullopt},
      {file("M", "m.txt", std::nullopt), "M", "m.txt", std::nullopt},
      {file("R087", "to.txt", "from.txt"), "R087", "from.txt", "to.txt"},
      {file("C100", "copy.txt", "source.txt"), "D", "copy.txt", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change.status);
    const auto back = reversed_change(c.change);
    EXPECT_EQ(back.status, c.status);
    EXPECT_EQ(back.path, c.path);
    EXPECT_EQ(back.old_path, c.old_path);
    EXPECT_EQ(back.additions, 1u);
    EXPECT_EQ(back.deletions, 5u);
  }
}

TEST_F(Pick, MainlineChoicesThatDoNotFitAreRefused) {
  struct Case {
    std::string command;
    std::string commit;
    std::uint64_t mainline;
    std::string expected;
  };
  // The kind of commit is tested before the range: a plain commit refuses even parent 1. The zero
  // given for HEAD gets the same message, so zero is not read as "no parent chosen". For the merge
  // with two parents, 0 and 3 lie just outside the valid range.
  const Case cases[] = {
      {"plan_cherry_pick", "other", 1,
       "cherry-pick mainline parent is only valid for merge commits"},
      {"plan_revert", "HEAD", 0, "revert mainline parent is only valid for merge commits"},
      {"plan_cherry_pick", "mergy", 0,
       "cherry-pick mainline parent must be between 1 and 2"},
      {"plan_revert", "mergy", 3, "revert mainline parent must be between 1 and 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.commit);
    EXPECT_EQ(repo.refusal(c.command, {{"commit", c.commit}, {"mainline", c.mainline}}),
              c.expected);
  }
}

TEST_F(Pick, ExecutesMakeOneCommitOnTheBranch) {
  // Logging starts after SetUp, so the merge and checkouts made there are not in the list.
  repo.log_git_runs();
  const auto picked_result = repo.answer(
      "execute_cherry_pick", {{"commit", "other"}, {"expectedHead", head}});
  const auto new_head = repo.id("HEAD");
  EXPECT_EQ(picked_result["commit"], new_head);
  EXPECT_EQ(repo.id("HEAD~1"), head);
  EXPECT_TRUE(std::filesystem::exists(repo.path() / "o.txt"));

  // Each execution moves HEAD, so the next has to pass the new one; the old head would be refused
  // as stale. With parent 2 as mainline x.txt arrives and y.txt does not.
  const auto merged = repo.answer("execute_cherry_pick",
                                  {{"commit", "mergy"}, {"expectedHead", new_head}, {"mainline", 2}});
  EXPECT_TRUE(std::filesystem::exists(repo.path() / "x.txt"));
  EXPECT_FALSE(std::filesystem::exists(repo.path() / "y.txt"));

  // The commit to revert lies two commits below HEAD by now, and undoing it removes m.txt.
  const auto reverted = repo.answer(
      "execute_revert", {{"commit", head}, {"expectedHead", merged["commit"]}});
  EXPECT_FALSE(std::filesystem::exists(repo.path() / "m.txt"));
  EXPECT_EQ(reverted["repository"]["repositoryState"], "clean");

  std::vector<std::string> writes;
  // Reading commands are passed over; what counts is that three requests caused exactly three
  // writing runs. Git is given full ids, not the branch names from the requests, and -m appears
  // just where a mainline was chosen. Recorded lines end with a space.
  for (const auto& run : repo.git_runs()) {
    if (run.starts_with("cherry-pick") || run.starts_with("revert")) writes.push_back(run);
  }
  EXPECT_EQ(writes, (std::vector<std::string>{"cherry-pick --no-edit " + picked + " ",
                                              "cherry-pick --no-edit -m 2 " + merge + " ",
                                              "revert --no-edit " + head + " "}));
  const auto log = repo.operation_log();
  ASSERT_EQ(log.size(), 3u);
  for (const auto& entry : log) EXPECT_EQ(entry["succeeded"], true);
}

TEST_F(Pick, RefusalsChangeNothing) {
  struct Case {
    std::string name;
    std::function<void()> prepare;
    std::string command;
    Json arguments;
    std::string expected;
  };
  // The expected texts also fix the order of the tests. A stale head is reported before an unknown
  // commit is looked up, and a dirty tree before reachability: base gives the "already reachable"
  // text while the tree is clean and the clean-tree text afterwards. The expected head must be the
  // full id; ten correct characters are refused.
  const Case cases[] = {
      {"stale head comes before an unknown commit", [] {}, "execute_cherry_pick",
       {{"commit", "no-such-commit"}, {"expectedHead", base}},
       "HEAD changed; review the cherry-pick action again"},
      {"abbreviated head", [] {}, "execute_revert",
       {{"commit", "HEAD"}, {"expectedHead", head.substr(0, 10)}},
       "HEAD changed; review the revert action again"},
      {"merge without a parent", [] {}, "execute_cherry_pick",
       {{"commit", "mergy"}, {"expectedHead", head}},
       "cherry-pick requires choosing a merge parent"},
      {"mainline 3 on a merge", [] {}, "execute_revert",
       {{"commit", "mergy"}, {"expectedHead", head}, {"mainline", 3}},
       "revert mainline parent must be between 1 and 2"},
      {"already reachable", [] {}, "execute_cherry_pick",
       {{"commit", base}, {"expectedHead", head}},
       "the selected commit is already reachable from HEAD"},
      {"not reachable", [] {}, "execute_revert", {{"commit", "other"}, {"expectedHead", head}},
       "the selected commit is not reachable from HEAD"},
      {"an untracked file is a local change",
       [&] { write_file(repo.path() / "new.txt", "x\n"); }, "execute_cherry_pick",
       {{"commit", "other"}, {"expectedHead", head}},
       "cherry-pick requires a clean working tree"},
      {"the clean-tree test comes before reachability", [] {}, "execute_cherry_pick",
       {{"commit", base}, {"expectedHead", head}},
       "cherry-pick requires a clean working tree"},
  };
  // Order matters, because new.txt stays once it is written. The last case prepares nothing and
  // relies on that file.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    // Taken after the preparation, so that the file written by a case does not count as a change
    // made by the refused command.
    const auto before = repo.state();
    EXPECT_EQ(repo.refusal(c.command, c.arguments), c.expected);
    EXPECT_EQ(repo.state(), before);
  }
  // A request refused by these checks is not recorded at all, unlike a run of Git that failed.
  EXPECT_EQ(repo.operation_log(), Json::array());
}

TEST_F(Pick, AConflictLeavesTheCherryPickInProgress) {
  // Base has no m.txt, and both "mainline" and "clash" add it with different content, so applying
  // one on top of the other must conflict.
  repo.git({"checkout", "-q", "-b", "clash", base});
  const auto clash = repo.commit("clash", {{"m.txt", "theirs\n"}});
  repo.git({"checkout", "-q", "main"});

  const auto error = repo.refusal("execute_cherry_pick", {{"commit", clash}, {"expectedHead", head}});
  EXPECT_TRUE(error.starts_with("Git failed: ")) << error;
  EXPECT_NE(error.find("conflict"), std::string::npos) << error;
  const auto summary = repository::open_repository(repo.path());
  ASSERT_TRUE(summary);
  // Nothing is rolled back: the repository stays in the middle of the cherry-pick, for the user to
  // finish or abort.
  EXPECT_EQ(summary->repository_state, repository::RepositoryState::CherryPick);
  // While it is open, even a plan for an unrelated commit is refused.
  EXPECT_EQ(repo.refusal("plan_cherry_pick", {{"commit", "other"}}),
            "finish or abort the current Git operation before changing history");
  const auto log = repo.operation_log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["succeeded"], false);
}

}  // namespace
}  // namespace quorvanta::history_actions
