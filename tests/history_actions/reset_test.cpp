/*
 * Drives plan_reset and execute_reset against real Git repositories and compares their JSON
 * answers with what Git reports afterwards. The fixture builds one small history before each test.
 * Planning tests only read it, while execution tests pass the known head as expectedHead and then
 * look at HEAD, the index, the working tree or the operation log. Refusal tests take a snapshot
 * before the call and require the same state after it. Tests that need another history, a bare
 * clone or a repository without commits build their own.
 */
#include <gtest/gtest.h>

#include <functional>

#include "history_repository.hpp"

namespace quorvanta::history_actions {
namespace {

using testing::HistoryRepository;
using testing::read_file;
using testing::write_file;

// base: a.txt; second: a.txt grows by three lines; third: adds c.txt.
// A side branch "side" leaves base with its own commit.
class Reset : public ::testing::Test {
 protected:
  void SetUp() override {
    // The order of checkouts shapes the graph: side is created while HEAD is base, so after the
    // return to main neither second nor third contains s.txt.
    base = repo.commit("base", {{"a.txt", "one\n"}});
    repo.git({"checkout", "-q", "-b", "side"});
    side = repo.commit("side work", {{"s.txt", "side\n"}});
    repo.git({"checkout", "-q", "main"});
    second = repo.commit("second", {{"a.txt", "one\ntwo\nthree\nfour\n"}});
    third = repo.commit("third", {{"c.txt", "c\n"}});
    // An annotated tag is an object of its own with its own id, so v1 has to be followed to the
    // commit it points at before it can equal second.
    repo.git({"tag", "-a", "-m", "annotated", "v1", second});
  }

  HistoryRepository repo;
  std::string base, side, second, third;
};

TEST_F(Reset, PlansDescribeTheMove) {
  struct Case {
    std::string target;
    std::string expected_target;
    bool reachable;
    std::vector<std::string> commits;  // subjects, newest first
    Json files;                        // path, status, additions, deletions
    std::uint64_t additions, deletions;
  };
  // Files and counts run from the target to HEAD: third adds c.txt, so a reset to second lists it
  // as A, although a hard reset would remove it. For main~2 the three lines added to a.txt and the
  // one in c.txt make 4 additions. side is no ancestor of HEAD, and its s.txt, absent from HEAD,
  // appears as D with one deletion.
  const Case cases[] = {
      {"HEAD", third, true, {}, Json::array(), 0, 0},
      {second, second, true, {"third"}, Json::array({{"c.txt", "A", 1, 0}}), 1, 0},
      {"main~2", base, true, {"third", "second"},
       Json::array({{"a.txt", "M", 3, 0}, {"c.txt", "A", 1, 0}}), 4, 0},
      {"v1", second, true, {"third"}, Json::array({{"c.txt", "A", 1, 0}}), 1, 0},
      {"side", side, false, {"third", "second"},
       Json::array({{"a.txt", "M", 3, 0}, {"c.txt", "A", 1, 0}, {"s.txt", "D", 0, 1}}), 4, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const auto plan = repo.answer("plan_reset", {{"target", c.target}});
    EXPECT_EQ(plan["contractVersion"], 1);
    EXPECT_EQ(plan["target"], c.expected_target);
    EXPECT_EQ(plan["head"], third);
    EXPECT_EQ(plan["targetReachableFromHead"], c.reachable);
    std::vector<std::string> subjects;
    for (const auto& commit : plan["commits"]) {
      // Resolving an id through Git and getting the same text back shows that the plan gives full
      // ids, since an abbreviation would come back longer.
      EXPECT_EQ(commit["id"], repo.id(commit["id"].get<std::string>()));
      subjects.push_back(commit["subject"]);
    }
    EXPECT_EQ(subjects, c.commits);
    Json files = Json::array();
    for (const auto& file : plan["files"]) {
      files.push_back({file["path"], file["status"], file["additions"], file["deletions"]});
    }
    EXPECT_EQ(files, c.files);
    EXPECT_EQ(plan["additions"], c.additions);
    EXPECT_EQ(plan["deletions"], c.deletions);
    // The command names the present head and not the target, because it is meant to be run after
    // the reset to bring the branch back to third.
    EXPECT_EQ(plan["recoveryCommand"], "git reset --hard " + third);
    EXPECT_EQ(plan["dirtyPaths"], Json::array());
  }
  const auto subject = repo.answer("plan_reset", {{"target", "v1"}})["subject"];
  EXPECT_EQ(subject, "second");
}

TEST_F(Reset, APlanToHeadRunsNoComparison) {
  repo.log_git_runs();
  const auto plan = repo.answer("plan_reset", {{"target", third}});
  EXPECT_EQ(plan["targetReachableFromHead"], true);
  // With the target at HEAD there is nothing between the two, so the answer needs neither the
  // ancestry test, nor the two file listings, nor the commit listing.
  for (const auto& run : repo.git_runs()) {
    EXPECT_FALSE(run.starts_with("merge-base") || run.starts_with("diff --numstat") ||
                 run.starts_with("diff --name-status") || run.starts_with("log --format=%H"))
        << run;
  }
}

TEST_F(Reset, EachModeMovesHeadIndexAndWorkingTreeAsGitDoes) {
  struct Case {
    std::string mode;
    bool index_keeps_third;     // c.txt still staged
    bool tree_keeps_local;      // the local edit of a.txt survives
  };
  const Case cases[] = {{"soft", true, true}, {"mixed", false, true}, {"hard", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    // Each mode gets a new repository, since the reset moves HEAD and a hard one discards the edit
    // that another mode has to keep.
    HistoryRepository fresh;
    fresh.commit("base", {{"a.txt", "one\n"}});
    const auto target = fresh.commit("second", {{"b.txt", "b\n"}});
    const auto head = fresh.commit("third", {{"c.txt", "c\n"}});
    // a.txt is the same in all three commits, so its loss under hard comes from the mode and not
    // from a difference between the commits.
    write_file(fresh.path() / "a.txt", "local edit\n");
    write_file(fresh.path() / "untracked.txt", "stays\n");

    const auto plan = fresh.answer("plan_reset", {{"target", "HEAD~1"}});
    EXPECT_EQ(plan["dirtyPaths"], Json::array({"a.txt", "untracked.txt"}));
    const auto result = fresh.answer(
        "execute_reset", {{"target", "HEAD~1"}, {"expectedHead", head}, {"mode", c.mode}});
    EXPECT_EQ(result["contractVersion"], 1);
    EXPECT_EQ(result["commit"], target);
    EXPECT_EQ(result["repository"]["head"]["commit"], target);

    EXPECT_EQ(fresh.id("HEAD"), target);
    const auto index = fresh.git({"ls-files"});
    EXPECT_EQ(index.find("c.txt") != std::string::npos, c.index_keeps_third);
    EXPECT_EQ(read_file(fresh.path() / "a.txt") == "local edit\n", c.tree_keeps_local);
    // The target does not track c.txt. mixed drops it from the index but leaves the file behind as
    // untracked, while hard deletes it too.
    EXPECT_EQ(std::filesystem::exists(fresh.path() / "c.txt"), c.mode != "hard");
    EXPECT_EQ(read_file(fresh.path() / "untracked.txt"), "stays\n");

    const auto log = fresh.operation_log();
    ASSERT_EQ(log.size(), 1u);
    // The log holds the resolved id and not the HEAD~1 that was asked for, which names base once
    // the reset is done.
    EXPECT_EQ(log[0]["command"], "git reset --" + c.mode + " " + target);
    EXPECT_EQ(log[0]["succeeded"], true);
  }
}

TEST_F(Reset, APlanNamesTheUntrackedFilesAHardResetKeeps) {
  // "side" tracks s.txt: an untracked s.txt here is overwritten by the reset.
  write_file(repo.path() / "keep me.txt", "mine\n");
  write_file(repo.path() / "s.txt", "mine\n");
  const auto plan = repo.answer("plan_reset", {{"target", "side"}});
  EXPECT_EQ(plan["keptUntrackedPaths"], Json::array({"keep me.txt"}));
  // HEAD does not track s.txt, so with this target neither untracked file is in the way and both
  // are listed.
  EXPECT_EQ(repo.answer("plan_reset", {{"target", "HEAD"}})["keptUntrackedPaths"],
            Json::array({"keep me.txt", "s.txt"}));

  repo.answer("execute_reset", {{"target", "side"}, {"expectedHead", third}, {"mode", "hard"}});
  EXPECT_EQ(read_file(repo.path() / "keep me.txt"), "mine\n");
  EXPECT_EQ(read_file(repo.path() / "s.txt"), "side\n");
}

TEST_F(Reset, ExecuteFollowsATargetNameThatMovedButNotHead) {
  const auto plan = repo.answer("plan_reset", {{"target", "side"}});
  // side now names base and no longer the commit the plan showed. expectedHead still matches, so
  // the reset goes where the name points at the time of the call.
  repo.git({"branch", "-f", "side", base});
  const auto result = repo.answer(
      "execute_reset", {{"target", "side"}, {"expectedHead", third}, {"mode", "mixed"}});
  EXPECT_EQ(result["commit"], base);
  EXPECT_EQ(repo.id("HEAD"), base);
}

TEST_F(Reset, RefusalsChangeNothing) {
  struct Case {
    std::string name;
    // Runs before the snapshot is taken, so whatever it writes is part of the state that must
    // survive the refusal.
    std::function<void()> prepare;
    Json arguments;
    std::string expected;
  };
  // The twelve-character id names the right commit and is still refused, because expectedHead has
  // to be the full id. The merge case stays last, since its MERGE_HEAD file is not removed and
  // would affect a case placed after it.
  const Case cases[] = {
      {"stale expected head", [] {},
       {{"target", base}, {"expectedHead", second}, {"mode", "hard"}},
       "HEAD changed; review the reset action again"},
      {"abbreviated expected head", [] {},
       {{"target", base}, {"expectedHead", third.substr(0, 12)}, {"mode", "hard"}},
       "HEAD changed; review the reset action again"},
      {"unknown target", [] {},
       {{"target", "no-such-branch"}, {"expectedHead", third}, {"mode", "hard"}},
       "Git failed: fatal: Needed a single revision"},
      {"option-like target", [] {},
       {{"target", "--hard"}, {"expectedHead", third}, {"mode", "hard"}},
       "revision `--hard` cannot begin with \"-\""},
      {"merge in progress",
       [&] { write_file(repo.path() / ".git" / "MERGE_HEAD", side + "\n"); },
       {{"target", base}, {"expectedHead", third}, {"mode", "hard"}},
       "finish or abort the current Git operation before changing history"},
  };
  // A local edit gives the hard resets below something to lose.
  write_file(repo.path() / "a.txt", "local\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    const auto before = repo.state();
    EXPECT_EQ(repo.refusal("execute_reset", c.arguments), c.expected);
    EXPECT_EQ(repo.state(), before);
  }
  // None of the refusals, not even the failed lookup of an unknown target, adds an entry to the
  // operation log.
  EXPECT_EQ(repo.operation_log(), Json::array());
}

TEST(ResetRepository, BareAndUnbornRepositoriesAreRefused) {
  HistoryRepository origin;
  const auto head = origin.commit("first", {{"a.txt", "1\n"}});
  const auto bare = origin.root() / "bare.git";
  origin.git({"clone", "-q", "--bare", origin.path().string(), bare.string()});
  // A bare repository is refused as such even with a merge in progress.
  write_file(bare / "MERGE_HEAD", head + "\n");
  for (const auto* command : {"plan_reset", "execute_reset"}) {
    // The explicit path aims the call at the bare clone and not at origin's own working
    // repository.
    const auto answer = origin.call(command, {{"target", head}, {"expectedHead", head},
                                              {"mode", "soft"}, {"path", bare.string()}});
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "bare repositories do not support history actions");
  }

  HistoryRepository unborn;
  // Without a commit HEAD resolves to nothing, so the lookup fails with the same text as an
  // unknown branch name.
  EXPECT_EQ(unborn.refusal("plan_reset", {{"target", "HEAD"}}),
            "Git failed: fatal: Needed a single revision");
}

}  // namespace
}  // namespace quorvanta::history_actions
