#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "git_command/git_command.hpp"
#include "git_operation_log/git_operation_log.hpp"
#include "history_actions/history_repository.hpp"
#include "history_actions/interactive_rebase.hpp"
#include "history_actions/squash_stash.hpp"
#include "repository/inspection.hpp"
#include "support/own_git.hpp"
#include "support/utf8.hpp"
#include "tool_compatibility/observations.hpp"

namespace quorvanta::testing {
namespace {

namespace fs = std::filesystem;
using history_actions::InteractiveRebaseTodoAction;
using history_actions::RebaseEditorInstructions;

constexpr std::string_view kSkipHooksCapability = "git_recovery_skip_hooks";

std::string git_program() {
  const auto git = git_command::command();
  if (!git) throw std::runtime_error(git.error().message());
  return support::utf8::decode_lossy(git->program.native());
}

std::optional<tool_compatibility::ProtocolObservation> skip_hooks_observation() {
  return tool_compatibility::observation("git", git_program(), kSkipHooksCapability);
}

class RecoveryExecution : public ::testing::Test {
 protected:
  void SetUp() override {
    base = repo.commit("base", {{"a.txt", "base\n"}, {"b.txt", "base\n"}, {"é.txt", "base\n"}});
  }

  commands::Answer execute(std::string_view state, std::string_view action,
                           std::optional<bool> skip_hooks = std::nullopt) {
    Json arguments = {{"expectedState", state}, {"action", action}};
    if (skip_hooks) arguments["skipHooks"] = *skip_hooks;
    return repo.call("execute_operation_recovery", std::move(arguments));
  }

  // A side branch and main changing the files differently; main checked out.
  std::string diverge(const std::vector<std::string>& files) {
    repo.git({"checkout", "-q", "-b", "side", base});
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

  void fails(const std::vector<std::string>& arguments) { EXPECT_ANY_THROW(repo.git(arguments)); }

  std::vector<git_operation_log::GitOperationLogEntry> logged() {
    return git_operation_log::query(repo.path());
  }

  OwnGit own_git_;  // the skip-hooks observation is this test's alone
  HistoryRepository repo;
  std::string base;
};

TEST_F(RecoveryExecution, RefusalsRunAndLogNothing) {
  struct Case {
    std::string state;
    std::string action;
    std::string error;
  };
  const auto check = [&](const std::vector<Case>& cases) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.state + " " + c.action);
      const auto before = repo.state();
      repo.clear_git_runs();
      for (const bool skip_hooks : {false, true}) {
        EXPECT_EQ(execute(c.state, c.action, skip_hooks),
                  std::unexpected(c.error));
      }
      EXPECT_EQ(repo.state(), before);
      for (const auto& run : repo.git_runs()) {
        EXPECT_EQ(run.find("--" + c.action), std::string::npos) << run;
      }
    }
  };
  repo.log_git_runs();
  const std::string changed = "repository operation changed; review the recovery action again";
  check({{"rebase", "continue", changed},
         {"clean", "abort", "there is no recoverable Git operation in progress"}});

  diverge({"a.txt", "b.txt"});
  fails({"merge", "-q", "side"});
  check({{"merge", "continue",
          "resolve and stage all conflicted paths before continuing: a.txt, b.txt"},
         {"merge", "skip", "skip is not available for the current Git operation"},
         {"cherryPick", "abort", changed}});
  repo.git({"merge", "--abort"});

  // Conflicted files left by a stash: no operation to continue or abort, and
  // the path is named as it is, not quoted.
  write_file(repo.path() / "é.txt", "stashed\n");
  repo.git({"stash", "push", "-q"});
  repo.commit("clash", {{"é.txt", "clash\n"}});
  fails({"stash", "apply"});
  check({{"conflict", "abort", "abort is not available for the current Git operation"},
         {"conflict", "continue",
          "resolve and stage all conflicted paths before continuing: é.txt"}});

  EXPECT_TRUE(logged().empty());
}

TEST_F(RecoveryExecution, ContinueWithoutHooksUsesAPrivateHooksDirectoryOnce) {
  const auto side = diverge({"a.txt"});
  fails({"cherry-pick", side});
  write_file(repo.path() / "a.txt", "resolved\n");
  repo.git({"add", "a.txt"});
  write_file(repo.path() / ".git" / "hooks" / "commit-msg",
             "#!/bin/sh\necho rejected >&2\nexit 1\n");
  fs::permissions(repo.path() / ".git" / "hooks" / "commit-msg", fs::perms::owner_all);

  // With the hooks: the hook refuses, the failure is logged, nothing follows.
  const auto refused = execute("cherryPick", "continue");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("Git failed: ")) << refused.error();
  EXPECT_NE(refused.error().find("rejected"), std::string::npos) << refused.error();
  ASSERT_EQ(logged().size(), 1u);
  EXPECT_EQ(logged()[0].command, "git cherry-pick --continue");
  EXPECT_FALSE(logged()[0].succeeded);
  EXPECT_FALSE(skip_hooks_observation());

  // Without them the commit is made with the prepared message (no editor opens).
  const auto answer = execute("cherryPick", "continue", true);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["contractVersion"], 1);
  EXPECT_EQ((*answer)["repository"]["repositoryState"], "clean");
  EXPECT_TRUE((*answer)["output"].is_string());
  EXPECT_EQ(repo.git({"log", "-1", "--format=%s"}), "side change\n");
  EXPECT_EQ(repo.git({"show", "HEAD:a.txt"}), "resolved\n");

  const auto entries = logged();
  ASSERT_EQ(entries.size(), 2u);
  const std::string prefix = "git -c core.hooksPath=";
  const std::string suffix = " cherry-pick --continue";
  const auto& command = entries[1].command;
  ASSERT_TRUE(command.starts_with(prefix) && command.ends_with(suffix)) << command;
  EXPECT_TRUE(entries[1].succeeded);
  const fs::path hooks =
      command.substr(prefix.size(), command.size() - prefix.size() - suffix.size());
  EXPECT_TRUE(hooks.is_absolute()) << hooks;
  EXPECT_FALSE(fs::exists(hooks));
  EXPECT_EQ(read_file(repo.path() / ".git" / "config").find("hooksPath"), std::string::npos);

  const auto observed = skip_hooks_observation();
  ASSERT_TRUE(observed);
  EXPECT_EQ(observed->status, tool_compatibility::CapabilityStatus::Supported);
  EXPECT_EQ(observed->detail,
            "Continued a resolved operation using a temporary command-scoped hooks directory.");
}

TEST_F(RecoveryExecution, AbortIgnoresSkipHooksAndEndsTheOperation) {
  diverge({"a.txt"});
  const auto head = repo.id("HEAD");
  fails({"merge", "-q", "side"});

  const auto answer = execute("merge", "abort", true);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["repository"]["repositoryState"], "clean");
  EXPECT_EQ(repo.id("HEAD"), head);
  ASSERT_EQ(logged().size(), 1u);
  EXPECT_EQ(logged()[0].command, "git merge --abort");
  EXPECT_TRUE(logged()[0].succeeded);
  EXPECT_FALSE(skip_hooks_observation());
}

// This program's interactive rebase over A, B, C, D, kept local changes in
// its automatic stash, and stopped for an edit of B.
class InteractiveRebaseRecovery : public RecoveryExecution {
 protected:
  void SetUp() override {
    RecoveryExecution::SetUp();
    a = repo.commit("A", {{"a.txt", "A\n"}});
    b = repo.commit("B", {{"b.txt", "B\n"}});
    c = repo.commit("C", {{"c.txt", "C\n"}});
    d = repo.commit("D", {{"d.txt", "D\n"}});
  }

  void start(const std::vector<history_actions::InteractiveRebaseTodoItem>& todo) {
    write_file(repo.path() / "a.txt", "local change\n");
    ASSERT_TRUE(history_actions::squash_stash::save_for_action(summary(), "rebase"));
    RebaseEditorInstructions editor;
    editor.order = Json({a, b, c, d}).dump();
    editor.todo = todo;
    auto result = history_actions::run_interactive_rebase(summary(), base, d, editor, "Edit todo");
    ASSERT_TRUE(result) << result.error().message();
    ASSERT_EQ(result->repository.repository_state, repository::RepositoryState::Rebase);
    ASSERT_TRUE(bookkeeping_kept());
  }

  // At the edit stop, B also adds c.txt, so picking C conflicts.
  void make_c_conflict() {
    write_file(repo.path() / "c.txt", "from B\n");
    repo.git({"add", "c.txt"});
    repo.git({"commit", "-q", "--amend", "--no-edit"});
    const auto stopped = execute("rebase", "continue");
    ASSERT_FALSE(stopped);
    EXPECT_TRUE(stopped.error().starts_with("Git failed: ")) << stopped.error();
    ASSERT_EQ(repo.git({"diff", "--name-only", "--diff-filter=U"}), "c.txt\n");
  }

  bool bookkeeping_kept() const {
    return fs::exists(reword_state()) && fs::exists(stash_state()) && safety_reference_exists();
  }
  void expect_bookkeeping_gone_and_changes_back() const {
    EXPECT_FALSE(fs::exists(reword_state()));
    EXPECT_FALSE(safety_reference_exists());
    EXPECT_FALSE(fs::exists(stash_state()));
    EXPECT_EQ(read_file(repo.path() / "a.txt"), "local change\n");
    EXPECT_EQ(repo.git({"stash", "list"}), "");
  }

  repository::RepositorySummary summary() const {
    return *repository::open_repository(repo.path());
  }
  fs::path reword_state() const {
    return repo.path() / ".git" / "quorvanta" / "rebase-reword.json";
  }
  fs::path stash_state() const { return repo.path() / ".git" / "quorvanta" / "squash-stash.json"; }
  bool safety_reference_exists() const {
    return !repo.git({"for-each-ref", "refs/quorvanta/rebase-backups/"}).empty();
  }

  std::string a, b, c, d;
};

TEST_F(InteractiveRebaseRecovery, ContinueFollowsUpOnlyOnceTheRebaseHasEnded) {
  using Action = InteractiveRebaseTodoAction;
  start({{b, Action::Edit, std::nullopt}, {c, Action::Reword, "C reworded"}});
  make_c_conflict();
  EXPECT_TRUE(bookkeeping_kept());  // stopped again: no follow-up

  write_file(repo.path() / "c.txt", "resolved\n");
  repo.git({"add", "c.txt"});
  const auto answer = execute("rebase", "continue");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["repository"]["repositoryState"], "clean");
  // The pending reword reached Git through this program's message editor.
  EXPECT_EQ(repo.git({"log", "-1", "--format=%s", "HEAD~1"}), "C reworded\n");
  EXPECT_EQ(repo.git({"log", "-1", "--format=%s"}), "D\n");
  expect_bookkeeping_gone_and_changes_back();
}

TEST_F(InteractiveRebaseRecovery, SkipDropsTheRewordOfTheSkippedCommit) {
  using Action = InteractiveRebaseTodoAction;
  start({{b, Action::Edit, std::nullopt},
         {c, Action::Reword, "C reworded"},
         {d, Action::Reword, "D reworded"}});
  make_c_conflict();

  const auto answer = execute("rebase", "skip");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["repository"]["repositoryState"], "clean");
  EXPECT_EQ(repo.git({"log", "--format=%s", base + "..HEAD"}), "D reworded\nB\nA\n");
  expect_bookkeeping_gone_and_changes_back();
}

TEST_F(InteractiveRebaseRecovery, AbortRestoresTheBranchAndTheChanges) {
  start({{b, InteractiveRebaseTodoAction::Edit, std::nullopt}});
  const auto answer = execute("rebase", "abort");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["repository"]["repositoryState"], "clean");
  EXPECT_EQ(repo.id("HEAD"), d);
  expect_bookkeeping_gone_and_changes_back();
}

}  // namespace
}  // namespace quorvanta::testing
