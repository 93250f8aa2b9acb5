/*
 * Checks the conditions shared by the history commands, using one table of commands with otherwise
 * valid arguments. Bare repositories and unfinished Git operations must be refused by each of
 * them, and arguments that cannot be decoded must be turned down before Git is started. Marker
 * files stand for the unfinished operations, and a logging Git shows what ran.
 */
#include <gtest/gtest.h>

#include "history_repository.hpp"

namespace quorvanta::history_actions {
namespace {

using testing::HistoryRepository;
using testing::write_file;

// Every command with arguments that would pass its own checks.
std::vector<std::pair<std::string, Json>> every_command(const std::string& head) {
  return {
      {"plan_reset", {{"target", head}}},
      {"execute_reset", {{"target", head}, {"expectedHead", head}, {"mode", "soft"}}},
      {"plan_fast_forward", {{"target", head}}},
      {"execute_fast_forward", {{"target", head}, {"expectedHead", head}, {"expectedTarget", head}}},
      {"plan_cherry_pick", {{"commit", head}}},
      {"execute_cherry_pick", {{"commit", head}, {"expectedHead", head}}},
      {"plan_revert", {{"commit", head}}},
      {"execute_revert", {{"commit", head}, {"expectedHead", head}}},
      {"plan_cherry_pick_selection", {{"commits", {head}}}},
      {"execute_cherry_pick_selection", {{"commits", {head}}, {"expectedHead", head}}},
  };
}

TEST(HistoryActionFrame, BareRepositoriesAreRefusedBeforeOperationsInProgress) {
  HistoryRepository repo;
  const auto head = repo.commit("first", {{"a.txt", "1\n"}});
  const auto bare = repo.root() / "bare.git";
  // The clone is made before the markers are written, so each repository gets its own.
  repo.git({"clone", "-q", "--bare", repo.path().string(), bare.string()});
  // A bare repository has its Git files at the top level, not under .git. With a merge marked in
  // both, the bare refusal below proves that check comes first.
  write_file(bare / "MERGE_HEAD", head + "\n");
  write_file(repo.path() / ".git" / "MERGE_HEAD", head + "\n");
  const auto before = repo.state();
  for (auto [command, arguments] : every_command(head)) {
    SCOPED_TRACE(command);
    EXPECT_EQ(repo.refusal(command, arguments),
              "finish or abort the current Git operation before changing history");
    // The helper fills in a path only when none is given, so this one sends the same command to
    // the bare clone. The loop copies each entry so that it can be changed here.
    arguments["path"] = bare.string();
    EXPECT_EQ(repo.refusal(command, arguments),
              "bare repositories do not support history actions");
  }
  EXPECT_EQ(repo.state(), before);
  EXPECT_EQ(repo.operation_log(), Json::array());
}

TEST(HistoryActionFrame, ARebaseInProgressIsRefused) {
  HistoryRepository repo;
  const auto head = repo.commit("first", {{"a.txt", "1\n"}});
  // The directory alone, even empty, is enough to count as a rebase in progress.
  std::filesystem::create_directories(repo.path() / ".git" / "rebase-merge");
  for (const auto& [command, arguments] : every_command(head)) {
    SCOPED_TRACE(command);
    EXPECT_EQ(repo.refusal(command, arguments),
              "finish or abort the current Git operation before changing history");
  }
}

TEST(HistoryActionFrame, UndecodableArgumentsRunNoGit) {
  HistoryRepository repo;
  const auto head = repo.commit("first", {{"a.txt", "1\n"}});
  // Logging starts after the commit, so the setup's own Git runs are not in the log.
  repo.log_git_runs();
  for (auto [command, arguments] : every_command(head)) {
    SCOPED_TRACE(command);
    Json without_path = arguments;
    // A null path is still a present key, so the helper does not replace it and decoding has to
    // fail.
    without_path["path"] = nullptr;
    EXPECT_FALSE(repo.call(command, without_path));
  }
  // A name in the wrong case, a null, a number, and an object whose value is not null: none of
  // them is a mode.
  for (const Json& mode : {Json("Hard"), Json(nullptr), Json(2), Json({{"hard", 1}})}) {
    SCOPED_TRACE(mode.dump());
    Json arguments = {{"target", head}, {"expectedHead", head}, {"mode", mode}};
    EXPECT_FALSE(repo.call("execute_reset", arguments));
  }
  // This must be checked before the accepted reset that follows, which may run Git.
  EXPECT_EQ(repo.git_runs(), std::vector<std::string>{});
  // The variant as a one-key object is a mode like its name.
  EXPECT_TRUE(repo.call("execute_reset",
                        {{"target", head}, {"expectedHead", head}, {"mode", {{"hard", nullptr}}}}));
}

}  // namespace
}  // namespace quorvanta::history_actions
