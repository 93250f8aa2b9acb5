#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "history_actions/interactive_rebase.hpp"
#include "support/git_fixture.hpp"
#include "support/scoped_environment.hpp"
#include "support/temp_directory.hpp"
#include "support/test_app.hpp"

namespace quorvanta::testing {
namespace {

namespace fs = std::filesystem;

const std::string kNoOperation = "there is no recoverable Git operation in progress";

class RecoveryPlan : public ::testing::Test {
 protected:
  void SetUp() override {
    repo.git({"config", "--global", "user.name", "Quorvanta Test"});
    repo.git({"config", "--global", "user.email", "test@example.com"});
    base_ = repo.commit("base", {{"a.txt", "base\n"}, {"b.txt", "base\n"}});
  }

  commands::Answer plan() {
    return app.call("plan_operation_recovery", {{"path", repo.path().string()}});
  }

  Json planned() {
    auto answer = plan();
    if (!answer) {
      ADD_FAILURE() << answer.error();
      return Json();
    }
    return *answer;
  }

  // A side branch changing the files one way and main the other way.
  std::string diverge(const std::vector<std::string>& files) {
    repo.git({"checkout", "-q", "-b", "side", base_});
    std::vector<std::pair<std::string, std::string>> side, ours;
    for (const auto& file : files) {
      side.emplace_back(file, "side\n");
      ours.emplace_back(file, "main\n");
    }
    const auto commit = repo.commit("side change", side);
    repo.git({"checkout", "-q", "main"});
    repo.commit("main change", ours);
    return commit;
  }

  std::string id(const std::string& revision) {
    auto text = repo.git({"rev-parse", revision});
    text.pop_back();
    return text;
  }

  void fails(const std::vector<std::string>& arguments) { EXPECT_ANY_THROW(repo.git(arguments)); }

  static std::vector<std::string> commit_ids(const Json& plan) {
    std::vector<std::string> ids;
    for (const auto& commit : plan["commits"]) ids.push_back(commit["id"]);
    return ids;
  }

  GitFixture repo;
  TestApp app;
  std::string base_;
};

TEST_F(RecoveryPlan, ConflictedFilesWithoutAnOperationOfferNoAction) {
  testing::write_file(repo.path() / "a.txt", "stashed\n");
  repo.git({"stash", "push", "-q"});
  repo.commit("clash", {{"a.txt", "clash\n"}});
  fails({"stash", "apply"});

  const Json expected = {
      {"contractVersion", 1},     {"state", "conflict"},        {"conflictedPaths", {"a.txt"}},
      {"rerereEnabled", false},   {"rerereAutoupdate", false},  {"mergeDrivers", Json::array()},
      {"commits", Json::array()}, {"canContinue", false},       {"canSkip", false},
      {"canAbort", false},        {"continueCommand", nullptr}, {"skipCommand", nullptr},
      {"abortCommand", nullptr},  {"safetyRef", nullptr},       {"originalHead", nullptr}};
  EXPECT_EQ(planned().dump(), expected.dump());
}

TEST_F(RecoveryPlan, AResolvedMergeCanContinueButNotSkip) {
  const auto side = diverge({"a.txt"});
  repo.git({"config", "rerere.enabled", "true"});
  fails({"merge", "-q", "side"});
  repo.git({"add", "a.txt"});

  const auto plan = planned();
  EXPECT_EQ(plan["state"], "merge");
  EXPECT_EQ(plan["conflictedPaths"], Json::array());
  EXPECT_EQ(plan["rerereEnabled"], true);
  EXPECT_EQ(plan["canContinue"], true);
  EXPECT_EQ(plan["canSkip"], false);
  EXPECT_EQ(plan["canAbort"], true);
  EXPECT_EQ(plan["continueCommand"], "git merge --continue");
  EXPECT_EQ(plan["skipCommand"], nullptr);
  EXPECT_EQ(plan["abortCommand"], "git merge --abort");
  ASSERT_EQ(commit_ids(plan), std::vector<std::string>{side});
  EXPECT_EQ(plan["commits"][0].dump(), Json({{"id", side},
                                             {"shortId", side.substr(0, 7)},
                                             {"authorName", "Quorvanta Test"},
                                             {"authorEmail", "test@example.com"},
                                             {"authoredAt", 1704110400},
                                             {"subject", "side change"}})
                                           .dump());
}

TEST_F(RecoveryPlan, AnOctopusListsSharedCommitsOnce) {
  repo.git({"checkout", "-q", "-b", "shared"});
  const auto shared = repo.commit("shared", {{"s.txt", "1\n"}});
  repo.git({"checkout", "-q", "-b", "one"});
  const auto one = repo.commit("one", {{"one.txt", "1\n"}});
  repo.git({"checkout", "-q", "-b", "two", "shared"});
  const auto two = repo.commit("two", {{"two.txt", "1\n"}});
  repo.git({"checkout", "-q", "main"});
  repo.commit("main moves", {{"m.txt", "1\n"}});
  repo.git({"merge", "-q", "--no-commit", "one", "two"});

  EXPECT_EQ(commit_ids(planned()), (std::vector<std::string>{shared, one, two}));
}

TEST_F(RecoveryPlan, ARebaseWithAConflictShowsContinueButCannotContinue) {
  diverge({"a.txt"});
  repo.git({"checkout", "-q", "side"});
  const auto replayed = id("HEAD");
  fails({"rebase", "-q", "main"});

  auto plan = planned();
  EXPECT_EQ(plan["state"], "rebase");
  EXPECT_EQ(plan["conflictedPaths"], Json({"a.txt"}));
  EXPECT_EQ(plan["canContinue"], false);
  EXPECT_EQ(plan["continueCommand"], "git rebase --continue");
  EXPECT_EQ(plan["canSkip"], true);
  EXPECT_EQ(plan["skipCommand"], "git rebase --skip");
  EXPECT_EQ(plan["canAbort"], true);
  EXPECT_EQ(commit_ids(plan), std::vector<std::string>{replayed});

  fs::remove(repo.path() / ".git" / "REBASE_HEAD");
  plan = planned();
  EXPECT_EQ(plan["commits"], Json::array());
}

TEST_F(RecoveryPlan, ARebaseThisProgramStartedShowsItsSafetyReference) {
  diverge({"a.txt"});
  repo.git({"checkout", "-q", "side"});
  const auto original = id("HEAD");
  fails({"rebase", "-q", "main"});
  EXPECT_EQ(planned()["safetyRef"], nullptr);

  const std::string safety = "refs/quorvanta/rebase-backups/side";
  auto file = history_actions::interactive_rebase_reword_state_path(repo.path());
  ASSERT_TRUE(file.has_value());
  fs::create_directories(file->parent_path());
  ASSERT_TRUE(history_actions::store_interactive_rebase_state(*file, {original, safety, {}}).has_value());

  auto plan = planned();
  EXPECT_EQ(plan["safetyRef"], safety);
  EXPECT_EQ(plan["originalHead"], original);
}

TEST_F(RecoveryPlan, CherryPickAndRevertShowTheirCommit) {
  const auto side = diverge({"a.txt"});
  fails({"cherry-pick", side});
  auto plan = planned();
  EXPECT_EQ(plan["state"], "cherryPick");
  EXPECT_EQ(plan["skipCommand"], "git cherry-pick --skip");
  EXPECT_EQ(commit_ids(plan), std::vector<std::string>{side});
  repo.git({"cherry-pick", "--abort"});

  const auto reverted = repo.commit("to revert", {{"b.txt", "changed\n"}});
  repo.commit("later", {{"b.txt", "later\n"}});
  fails({"revert", "--no-edit", reverted});
  plan = planned();
  EXPECT_EQ(plan["state"], "revert");
  EXPECT_EQ(plan["abortCommand"], "git revert --abort");
  EXPECT_EQ(commit_ids(plan), std::vector<std::string>{reverted});
}

TEST_F(RecoveryPlan, AStateFileLineThatIsNoIdNeverReachesGit) {
  const auto side = diverge({"a.txt"});
  fails({"cherry-pick", side});
  TempDirectory elsewhere;
  const auto written = elsewhere / "written";
  testing::write_file(repo.path() / ".git" / "CHERRY_PICK_HEAD",
                      "--output=" + written.string() + "\n");

  EXPECT_EQ(planned()["commits"], Json::array());
  EXPECT_FALSE(fs::exists(written));
}

TEST_F(RecoveryPlan, CleanAndBisectAreRefusedBeforeAnyRead) {
  TempDirectory trace;
  ScopedEnvironment environment;
  environment.set("GIT_TRACE", (trace / "trace").string());
  EXPECT_EQ(plan(), std::unexpected(kNoOperation));

  repo.commit("second", {{"a.txt", "2\n"}});
  repo.git({"bisect", "start"});
  EXPECT_EQ(plan(), std::unexpected(kNoOperation));
  EXPECT_EQ(read_file(trace / "trace").find("--diff-filter"), std::string::npos);
}

TEST_F(RecoveryPlan, MergeDriversComeFromTheAttributesOfConflictedPaths) {
  const std::vector<std::string> files{"union.txt", "binary.txt", "set.txt",
                                       "unset.txt", "custom.txt", "text.txt",
                                       "plain.txt", "a:b.txt",    "é.txt"};
  diverge(files);
  fails({"merge", "-q", "side"});
  // Written after the merge stopped, so every file is conflicted whatever its driver.
  testing::write_file(repo.path() / ".gitattributes",
                      "union.txt merge=union\nbinary.txt merge=binary\nset.txt merge\n"
                      "unset.txt -merge\ncustom.txt merge=mine\ntext.txt merge=text\n"
                      "a:b.txt merge=union\n\xc3\xa9.txt merge=union\n");

  const auto plan = planned();
  EXPECT_EQ(plan["conflictedPaths"].size(), files.size());
  const Json expected = Json::array({Json({{"path", "a:b.txt"}, {"name", "union"}}),
                                     Json({{"path", "binary.txt"}, {"name", "binary"}}),
                                     Json({{"path", "custom.txt"}, {"name", "mine"}}),
                                     Json({{"path", "set.txt"}, {"name", "set"}}),
                                     Json({{"path", "union.txt"}, {"name", "union"}}),
                                     Json({{"path", "unset.txt"}, {"name", "unset"}}),
                                     Json({{"path", "é.txt"}, {"name", "union"}})});
  EXPECT_EQ(plan["mergeDrivers"].dump(), expected.dump());
  EXPECT_EQ(plan["rerereEnabled"], false);
}

TEST_F(RecoveryPlan, TraceLinesOnStandardErrorAreNotPaths) {
  diverge({"a.txt"});
  fails({"merge", "-q", "side"});
  ScopedEnvironment environment;
  environment.set("GIT_TRACE", "1");
  EXPECT_EQ(planned()["conflictedPaths"], Json({"a.txt"}));
}

}  // namespace
}  // namespace quorvanta::testing
