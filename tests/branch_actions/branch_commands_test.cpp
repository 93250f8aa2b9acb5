/*
 * Calls branch commands with JSON arguments and checks how those are read: which forms of an
 * argument are accepted, how a bad one is reported, and that a rejected call leaves the repository
 * alone. The fixture builds a new repository for each test, and the calls go through `repo.call`,
 * which answers with JSON or an error text. Rejections are judged by that text together with the
 * repository state or the Git operation log.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "branch_actions/branch_repository.hpp"
#include "git_operation_log/git_operation_log.hpp"

namespace quorvanta::branch_actions {
namespace {

using testing::BranchRepository;

// A rejection by the command frame: it names the argument and the command
// and ends with the reader's reason.
void expect_rejection(const commands::Answer& answer, const std::string& key,
                      const std::string& command, const std::string& reason) {
  // A failed ASSERT leaves only this helper, not the calling test; it keeps the lines below from
  // reading an error that is not there.
  ASSERT_FALSE(answer);
  EXPECT_NE(answer.error().find("`" + key + "`"), std::string::npos) << answer.error();
  EXPECT_NE(answer.error().find(command), std::string::npos) << answer.error();
  EXPECT_TRUE(answer.error().ends_with(reason)) << answer.error();
}

class BranchCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // The commit comes first because both the push in `add_origin` and the new branch need one to
    // point at. Only main is pushed, so "topic" has no counterpart on origin.
    first = repo.commit("first", {{"a.txt", "1\n"}});
    repo.add_origin();
    repo.git({"branch", "topic"});
  }

  BranchRepository repo;
  // The commit both main and "topic" point at, passed as `expectedTarget` when deleting.
  std::string first;
};

TEST_F(BranchCommands, AnAbsentOrNullRemoteIsNone) {
  for (const Json& arguments : {Json{{"branch", "topic"}}, Json{{"branch", "topic"}, {"remote", nullptr}}}) {
    const auto plan = repo.call("plan_branch_checkout", arguments);
    ASSERT_TRUE(plan) << plan.error();
    EXPECT_EQ((*plan)["relationship"], "localOnly");
    EXPECT_TRUE((*plan)["remote"].is_null());
  }
}

TEST_F(BranchCommands, ModeArgumentForms) {
  struct Case {
    Json mode;
    std::string reason;  // empty: accepted
  };
  // The accepted forms can run one after the other because main equals origin/main, a state in
  // which fastForward is allowed.
  const std::vector<Case> cases = {
      {"fastForward", ""},
      {{{"fastForward", nullptr}}, ""},
      {"FastForward",
       "unknown variant `FastForward`, expected one of `checkout`, `trackRemote`, `fastForward`, "
       "`resetToRemote`"},
      {{{"fastForward", nullptr}, {"checkout", nullptr}},
       "invalid value: map, expected map with a single key"},
      {Json::object(), "invalid value: map, expected map with a single key"},
      {{{"fastForward", 1}}, "invalid type: integer `1`, expected unit"},
      {true, "invalid type: boolean `true`, expected string or map"},
      {nullptr, "invalid type: null, expected string or map"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.mode.dump());
    // Taken anew for each case, since an accepted checkout before it may have changed the
    // repository.
    const auto before = repo.state();
    const auto answer = repo.call("execute_branch_checkout",
                                  {{"branch", "main"}, {"remote", "origin"}, {"mode", test.mode}});
    if (test.reason.empty()) {
      ASSERT_TRUE(answer) << answer.error();
      EXPECT_EQ((*answer)["repository"]["head"]["name"], "main");
      continue;
    }
    expect_rejection(answer, "mode", "execute_branch_checkout", test.reason);
    EXPECT_EQ(repo.state(), before);
  }
}

TEST_F(BranchCommands, RejectedArgumentsRunNoGit) {
  // Emptied so that the check after the three rejected calls sees entries from those calls alone.
  ASSERT_TRUE(git_operation_log::clear(repo.path()));
  const auto string_force = repo.call(
      "delete_branch", {{"branch", "topic"}, {"expectedTarget", first}, {"force", "true"}});
  expect_rejection(string_force, "force", "delete_branch", "expected a boolean");
  const auto no_target = repo.call("delete_branch", {{"branch", "topic"}, {"force", false}});
  ASSERT_FALSE(no_target);
  EXPECT_NE(no_target.error().find("expectedTarget"), std::string::npos) << no_target.error();
  EXPECT_NE(no_target.error().find("delete_branch"), std::string::npos) << no_target.error();
  const auto capital = repo.call("execute_branch_checkout",
                                 {{"branch", "topic"}, {"mode", "FastForward"}});
  ASSERT_FALSE(capital);
  // Without the successful deletion that follows, an empty log could also mean that nothing is
  // ever logged.
  EXPECT_TRUE(git_operation_log::query(repo.path()).empty());

  // The same call with a valid argument does reach Git.
  ASSERT_TRUE(repo.call("delete_branch",
                        {{"branch", "topic"}, {"expectedTarget", first}, {"force", false}}));
  EXPECT_FALSE(git_operation_log::query(repo.path()).empty());
}

TEST_F(BranchCommands, OwnRefusalsReadAsGitFailures) {
  const auto answer = repo.call("delete_branch",
                                {{"branch", "main"}, {"expectedTarget", first}, {"force", true}});
  ASSERT_FALSE(answer);
  // The whole text is compared: unlike an argument rejection, it names neither the command nor an
  // argument. `force` does not lift this refusal.
  EXPECT_EQ(answer.error(), "cannot delete the currently checked out branch `main`");
}

}  // namespace
}  // namespace quorvanta::branch_actions
