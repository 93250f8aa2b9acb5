#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <regex>
#include <set>
#include <stdexcept>
#include <thread>

#include "commands/command_table.hpp"
#include "commands/dispatcher.hpp"
#include "git_command/run_origin.hpp"
#include "support/test_app.hpp"

namespace quorvanta::commands {
namespace {

// A dispatcher over a registry of hand-written handlers for real command names.
struct Harness {
  testing::RecordingEventSink events;
  app::Application handle{events};
  std::unique_ptr<Dispatcher> dispatcher;

  explicit Harness(CommandRegistry registry)
      : dispatcher(std::make_unique<Dispatcher>(handle, std::move(registry), 2)) {}
  Answer call(std::string_view name, Json arguments) {
    return dispatcher->call(name, std::move(arguments));
  }
};

CommandRegistry worktree_like_registry(int& runs) {
  CommandRegistry registry;
  registry.add(
      "create_worktree",
      [&runs](std::string path, std::string parent, std::string directory, std::string branch,
              std::optional<std::string> remote, std::optional<std::string> new_branch) -> Answer {
        ++runs;
        return Json{{"path", path},     {"parent", parent},
                    {"directory", directory}, {"branch", branch},
                    {"remote", remote ? Json(*remote) : Json(nullptr)},
                    {"newBranch", new_branch ? Json(*new_branch) : Json(nullptr)}};
      },
      "path", "parent", "directoryName", "branch", "remote", "newBranch");
  registry.add(
      "cancel_git_operation", [&runs](std::string, std::uint64_t id) -> Answer {
        ++runs;
        return Json(id);
      },
      "path", "id");
  registry.add("clear_git_operation_log", [](std::string) -> Answer { return Json(nullptr); },
               "path");
  registry.add("query_commit_history", [](std::string) -> Answer {
    throw std::runtime_error("the reader fell over");
  }, "path");
  return registry;
}

TEST(CommandTable, HoldsEveryCommandOnceWithItsMode) {
  const auto table = command_table();
  EXPECT_EQ(table.size(), 237u);
  std::set<std::string_view> names;
  std::size_t sync = 0;
  const std::regex name_form("[a-z0-9_]{8,43}");
  for (const auto& row : table) {
    EXPECT_TRUE(names.insert(row.name).second) << row.name;
    EXPECT_TRUE(std::regex_match(std::string(row.name), name_form)) << row.name;
    if (row.mode == CommandMode::Sync) ++sync;
  }
  EXPECT_EQ(sync, 61u);
  EXPECT_EQ(find_command_row("cancel_clone_repository")->mode, CommandMode::Sync);
  EXPECT_EQ(find_command_row("clone_repository")->mode, CommandMode::Async);
}

TEST(CommandTable, MarksTheCommandsThatMayWaitWithoutBoundAsBlockingWork) {
  for (const auto& row : command_table()) {
    if (row.work == CommandWork::Blocking) {
      EXPECT_EQ(row.mode, CommandMode::Async) << row.name;
    }
  }
  const struct {
    std::string_view name;
    CommandWork work;
  } cases[] = {
      {"fetch_all_remotes", CommandWork::Blocking},  {"execute_push", CommandWork::Blocking},
      {"clone_repository", CommandWork::Blocking},   {"open_repository", CommandWork::Blocking},
      {"create_worktree", CommandWork::Blocking},    {"open_merge_tool", CommandWork::Blocking},
      {"query_working_tree_status", CommandWork::Quick}, {"plan_push", CommandWork::Quick},
      {"query_commit_history", CommandWork::Quick},
  };
  for (const auto& c : cases) EXPECT_EQ(find_command_row(c.name)->work, c.work) << c.name;
}

// A user's action is every command the user starts, reads on its way
// included; the views, polls and probes the window sends on its own are the
// program's work.
TEST(CommandTable, MarksTheCommandsTheUserStarts) {
  using git_command::RunOrigin;
  for (const char* name :
       {"stage_working_tree_paths", "discard_working_tree_path", "commit_working_tree",
        "create_stash", "plan_branch_checkout", "plan_pull", "plan_merge", "execute_pull",
        "fetch_all_remotes", "execute_undo_action", "clone_repository", "open_merge_tool",
        "create_hosting_pr_worktree"}) {
    ASSERT_NE(find_command_row(name), nullptr) << name;
    EXPECT_EQ(find_command_row(name)->origin, RunOrigin::User) << name;
  }
  for (const char* name :
       {"open_repository", "bootstrap_repository_state", "query_working_tree_status",
        "query_working_tree_file_patch", "query_commit_history", "query_commit_details",
        "query_commit_file_patch", "query_line_blame", "list_stashes", "list_reflog",
        "query_repository_references", "plan_operation_recovery",
        "cleanup_stale_interactive_rebase_plan_state", "query_tags_on_commit"}) {
    ASSERT_NE(find_command_row(name), nullptr) << name;
    EXPECT_EQ(find_command_row(name)->origin, RunOrigin::Program) << name;
  }
}

// Each handler runs acting for whom its row says, on the event-loop thread
// and on both pools, and a worker goes back to the program's own work after.
TEST(Dispatcher, EachHandlerActsForWhomItsRowSays) {
  CommandRegistry registry;
  const auto acting_for_user = [] {
    return Json(git_command::current_run_origin() == git_command::RunOrigin::User);
  };
  for (const char* name : {"stage_working_tree_paths", "query_working_tree_status", "remove_worktree",
                           "cancel_git_operation", "fetch_all_remotes", "open_repository"}) {
    registry.add(name, [acting_for_user]() -> Answer { return acting_for_user(); });
  }
  // One worker in each pool, so that a user's command and the program's
  // next one share a thread.
  testing::RecordingEventSink events;
  app::Application handle{events};
  Dispatcher dispatcher(handle, std::move(registry), 1, 1);
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(dispatcher.call("stage_working_tree_paths"), Json(true));   // async
    EXPECT_EQ(dispatcher.call("query_working_tree_status"), Json(false));
    EXPECT_EQ(dispatcher.call("remove_worktree"), Json(true));            // sync
    EXPECT_EQ(dispatcher.call("cancel_git_operation"), Json(false));
    EXPECT_EQ(dispatcher.call("fetch_all_remotes"), Json(true));          // blocking
    EXPECT_EQ(dispatcher.call("open_repository"), Json(false));
  }
  // The calling thread itself works for the program again.
  EXPECT_EQ(git_command::current_run_origin(), git_command::RunOrigin::Program);
}

TEST(CommandRegistry, RefusesNamesOutsideTheTableAndDuplicates) {
  CommandRegistry registry;
  EXPECT_THROW(registry.add("show-about", [] -> Answer { return Json(nullptr); }),
               std::logic_error);
  registry.add("show_main_window", [] -> Answer { return Json(nullptr); });
  EXPECT_THROW(registry.add("show_main_window", [] -> Answer { return Json(nullptr); }),
               std::logic_error);
}

TEST(Dispatcher, MatchesNamesExactly) {
  int runs = 0;
  Harness harness(worktree_like_registry(runs));
  for (const char* name : {"Cancel_git_operation", " cancel_git_operation", "cancel_git_operation ",
                           "show-about", "cancel_git"}) {
    bool replied = false;
    EXPECT_FALSE(harness.dispatcher->dispatch(name, Json::object(), [&](Answer) { replied = true; }))
        << name;
    EXPECT_FALSE(replied);
  }
  EXPECT_EQ(runs, 0);
}

TEST(Dispatcher, DecodesOptionalArgumentsAsEmptyWhenAbsentOrNull) {
  int runs = 0;
  Harness harness(worktree_like_registry(runs));
  const Json base = {{"path", "/r"}, {"parent", "/p"}, {"directoryName", "d"}, {"branch", "main"}};
  Json with_nulls = base;
  with_nulls["remote"] = nullptr;
  with_nulls["newBranch"] = nullptr;
  with_nulls["unknownKey"] = 7;  // ignored
  for (const Json& arguments : {base, with_nulls}) {
    const auto answer = harness.call("create_worktree", arguments);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_TRUE((*answer)["remote"].is_null());
    EXPECT_TRUE((*answer)["newBranch"].is_null());
  }
  Json with_values = base;
  with_values["remote"] = "origin";
  EXPECT_EQ(harness.call("create_worktree", with_values)->at("remote"), "origin");
}

TEST(Dispatcher, RejectsMissingOrIllTypedArgumentsBeforeRunning) {
  int runs = 0;
  Harness harness(worktree_like_registry(runs));
  struct Case {
    const char* command;
    Json arguments;
    std::string expected;
  };
  const Case cases[] = {
      {"create_worktree", {{"path", "/r"}, {"parent", "/p"}, {"directoryName", "d"}},
       "invalid args `branch` for command `create_worktree`: command create_worktree missing "
       "required key branch"},
      {"cancel_git_operation", {{"path", "/r"}, {"id", -1}},
       "invalid args `id` for command `cancel_git_operation`: invalid value: integer `-1`, "
       "expected u64"},
      {"cancel_git_operation", {{"path", "/r"}, {"id", 1.5}},
       "invalid args `id` for command `cancel_git_operation`: invalid type: floating point "
       "`1.5`, expected u64"},
      {"cancel_git_operation", {{"path", nullptr}, {"id", 1}},
       "invalid args `path` for command `cancel_git_operation`: invalid type: null, expected a "
       "string"},
      {"create_worktree",
       {{"path", "/r"}, {"parent", "/p"}, {"directoryName", "d"}, {"branch", "b"}, {"remote", 3}},
       "invalid args `remote` for command `create_worktree`: invalid type: integer `3`, "
       "expected a string"},
  };
  for (const auto& c : cases) {
    const auto answer = harness.call(c.command, c.arguments);
    ASSERT_FALSE(answer) << c.command;
    EXPECT_EQ(answer.error(), c.expected);
  }
  EXPECT_EQ(runs, 0);
}

TEST(Dispatcher, AnswersNullForNothingAndReportsAbnormalEnds) {
  int runs = 0;
  Harness harness(worktree_like_registry(runs));
  EXPECT_EQ(harness.call("clear_git_operation_log", {{"path", "/r"}}).value(), Json(nullptr));
  const auto failed = harness.call("query_commit_history", {{"path", "/r"}});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "background repository task failed: the reader fell over");
}

TEST(Dispatcher, RunsSyncCommandsBeforeReturningAndAsyncOnesOnThePool) {
  CommandRegistry registry;
  const auto caller = std::this_thread::get_id();
  registry.add("query_git_read_backend", [caller] -> Answer {
    return Json(std::this_thread::get_id() == caller);
  });
  registry.add("query_commit_history", [caller](std::string) -> Answer {
    return Json(std::this_thread::get_id() == caller);
  }, "path");
  Harness harness(std::move(registry));

  std::optional<Answer> sync_answer;
  ASSERT_TRUE(harness.dispatcher->dispatch("query_git_read_backend", Json::object(),
                                           [&](Answer answer) { sync_answer = std::move(answer); }));
  ASSERT_TRUE(sync_answer.has_value());
  EXPECT_EQ(sync_answer->value(), Json(true));
  EXPECT_EQ(harness.call("query_commit_history", {{"path", "/r"}}).value(), Json(false));
}

TEST(Dispatcher, AnswersAQuickQueryWhileEveryBlockingWorkerIsHeld) {
  std::promise<void> release_promise;
  std::shared_future<void> release = release_promise.get_future().share();
  std::atomic<std::size_t> held{0};
  std::atomic<std::size_t> answered{0};
  CommandRegistry registry;
  registry.add("fetch_all_remotes", [&](std::string) -> Answer {
    ++held;
    release.wait();
    return Json("fetched");
  }, "path");
  registry.add("query_working_tree_status", [](std::string) -> Answer { return Json("clean"); },
               "path");
  testing::RecordingEventSink events;
  app::Application handle{events};
  auto dispatcher = std::make_unique<Dispatcher>(handle, std::move(registry));
  // Lets the held fetches go on every way out of this test, before the dispatcher joins them.
  struct Release {
    std::promise<void>& promise;
    bool done = false;
    void now() {
      if (!done) promise.set_value();
      done = true;
    }
    ~Release() { now(); }
  } release_fetches{release_promise};

  // One more fetch than there are blocking workers: the pool is full and one waits in line.
  const std::size_t fetches = Dispatcher::kBlockingWorkers + 1;
  for (std::size_t i = 0; i < fetches; ++i) {
    ASSERT_TRUE(dispatcher->dispatch("fetch_all_remotes", {{"path", "/r"}},
                                     [&](Answer) { ++answered; }));
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (held < Dispatcher::kBlockingWorkers && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(held.load(), Dispatcher::kBlockingWorkers);

  std::promise<Answer> quick_promise;
  auto quick = quick_promise.get_future();
  ASSERT_TRUE(dispatcher->dispatch("query_working_tree_status", {{"path", "/r"}},
                                   [&](Answer answer) { quick_promise.set_value(answer); }));
  const bool quick_answered = quick.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  EXPECT_TRUE(quick_answered);
  EXPECT_EQ(answered.load(), 0u);
  EXPECT_EQ(held.load(), Dispatcher::kBlockingWorkers);
  release_fetches.now();
  if (quick_answered) {
    EXPECT_EQ(quick.get().value(), Json("clean"));
  }

  // Going away waits for every fetch, the one still in line included.
  dispatcher.reset();
  EXPECT_EQ(answered.load(), fetches);
}

}  // namespace
}  // namespace quorvanta::commands
