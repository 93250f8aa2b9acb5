/*
 * Runs the command `open_merge_tool` on a repository with a conflict in c.txt, using a small
 * script in place of a real merge tool. The tests check that the call waits for the tool, passes
 * on its failure, and starts nothing for a file without a conflict. They judge this by the file's
 * text, Git's list of unmerged entries and the operation log.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "git_operation_log/git_operation_log.hpp"
#include "support/stand_in.hpp"
#include "working_tree_repository.hpp"

namespace quorvanta::working_tree {
namespace {

using testing::read_file;
using testing::write_file;

class MergeTool : public ::testing::Test {
 protected:
  // other.txt is there for the refusal test: a changed file with no conflict.
  void SetUp() override {
    repo.make_conflict();
    write_file(repo.path() / "other.txt", "changed but not conflicted\n");
  }

  // Configures a stand-in merge tool that runs `body` with the merged file as $1.
  void use_tool(std::string_view body) {
    const auto tool = repo.root() / "bin/stand-in-merge";
    testing::write_script(tool, body);
    repo.git({"config", "merge.tool", "standin"});
    // Git runs this string through a shell with MERGED set to the conflicted file. The single
    // quotes keep a path with spaces whole, and $MERGED is expanded when the tool starts, not
    // here.
    repo.git({"config", "mergetool.standin.cmd", "'" + tool.string() + "' \"$MERGED\""});
    // Makes Git take the script's exit code as the verdict on whether the file was resolved.
    repo.git({"config", "mergetool.standin.trustExitCode", "true"});
    // Stops Git from keeping its .orig copy of the conflicted file after the merge.
    repo.git({"config", "mergetool.keepBackup", "false"});
  }

  // Looks for the exact command together with its outcome. The `:(literal)` prefix makes Git read
  // the path as it stands, without wildcards.
  bool logged(bool succeeded) const {
    const auto log = git_operation_log::query(repo.path());
    return std::ranges::any_of(log, [&](const auto& entry) {
      return entry.command == "git mergetool --no-prompt -- ':(literal)c.txt'" &&
             entry.succeeded == succeeded;
    });
  }

  testing::WorkingTreeRepository repo;
};

TEST_F(MergeTool, RunsTheConfiguredToolAndWaits) {
  use_tool("printf 'resolved by tool\\n' > \"$1\"\n");
  const auto answer = repo.call("open_merge_tool", {{"filePath", "c.txt"}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, nullptr);
  // Read straight after the call, so the call must not return before the tool has written the
  // file.
  EXPECT_EQ(read_file(repo.path() / "c.txt"), "resolved by tool\n");
  // Git trusted the tool's exit code and marked the file resolved.
  EXPECT_EQ(repo.git({"ls-files", "-u"}), "");
  EXPECT_TRUE(logged(true));
}

TEST_F(MergeTool, AFailingToolFailsTheCall) {
  // The message goes to stderr and must turn up in the call's error behind the "Git failed: "
  // prefix.
  use_tool("echo 'tool gave up' >&2\nexit 3\n");
  const auto answer = repo.call("open_merge_tool", {{"filePath", "c.txt"}});
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().starts_with("Git failed: ")) << answer.error();
  EXPECT_NE(answer.error().find("tool gave up"), std::string::npos) << answer.error();
  // A failed tool must leave the unmerged entries in the index, so the file still counts as
  // conflicted.
  EXPECT_NE(repo.git({"ls-files", "-u"}), "");
  EXPECT_TRUE(logged(false));
}

TEST_F(MergeTool, OnlyConflictedFiles) {
  use_tool("echo started > \"$1\"\n");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"other.txt", "selected file is no longer conflicted"},
      {"missing.txt", "selected file is no longer changed"},
  };
  for (const auto& [file_path, text] : cases) {
    const auto answer = repo.call("open_merge_tool", {{"filePath", file_path}});
    ASSERT_FALSE(answer) << file_path;
    EXPECT_EQ(answer.error(), text);
  }
  // Both refusals come before `git mergetool` is run, so the log stays empty.
  EXPECT_TRUE(git_operation_log::query(repo.path()).empty());
}

}  // namespace
}  // namespace quorvanta::working_tree
