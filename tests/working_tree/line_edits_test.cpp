/*
 * Tests the commands that edit, split, merge and move single lines of a changed file. `selection`
 * builds the JSON that names a line, `LineEdits::run` adds the file and view and sends the
 * command, and the tests compare text, undo behaviour and error messages. From the unstaged view
 * just the working-tree file changes; from the staged view the same edit goes to both the file and
 * the index and is undone as one entry. Refused or failed commands must leave both sides
 * unchanged.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "patch_repository.hpp"

namespace quorvanta::working_tree {
namespace {

using testing::PatchRepository;

// `new_line` counts from 1 on the new side of the diff. The fixed "content" matches none of the
// files used here, yet edits succeed, so the commands do not compare it with the file's text.
Json selection(std::uint64_t new_line, std::string_view kind = "context") {
  return {{"kind", kind}, {"newLine", new_line}, {"content", "ignored"}};
}

class LineEdits : public ::testing::Test {
 protected:
  commands::Answer run(std::string_view command, const std::string& file, bool staged,
                       Json arguments) {
    // `arguments` is a by-value copy, so filling in the file and view leaves the shared `edit`
    // object and the case tables unchanged for later calls.
    arguments["filePath"] = file;
    arguments["staged"] = staged;
    return repo.call(command, std::move(arguments));
  }

  PatchRepository repo;
};

TEST_F(LineEdits, EachEditChangesTheFileAndUndoes) {
  struct Case {
    std::string_view command;
    std::string_view before;
    Json arguments;
    std::string_view after;
    std::string_view label;
  };
  const std::vector<Case> cases{
      {"edit_working_tree_line", "a\r\nb\r\nc", {{"line", selection(2)}, {"newContent", "x"}},
       "a\r\nx\r\nc", "Edit working-tree line"},
      {"edit_working_tree_line", "a\r\nb\r\nc", {{"line", selection(3, "addition")}, {"newContent", "x"}},
       "a\r\nb\r\nx", "Edit working-tree line"},
      {"split_working_tree_line", "ab\r\ncd",
       {{"line", selection(1)}, {"leftContent", "a"}, {"rightContent", "b"}}, "a\r\nb\r\ncd",
       "Split working-tree line"},
      {"split_working_tree_line", "x\nab",
       {{"line", selection(2)}, {"leftContent", "a"}, {"rightContent", "b"}}, "x\na\nb",
       "Split working-tree line"},
      {"merge_working_tree_line_with_next", "a\r\nb\nc", {{"line", selection(1)}, {"newContent", "a b"}},
       "a b\r\nc", "Merge working-tree line"},
      {"merge_working_tree_line_with_previous", "a\r\nb\nc",
       {{"line", selection(2)}, {"newContent", "a b"}}, "a b\nc", "Merge working-tree line"},
      {"move_working_tree_line", "A\nB\nC",
       {{"line", selection(3)}, {"targetLine", {{"newLine", 1}}}, {"placement", "before"}},
       "C\nA\nB\n", "Move working-tree line"},
      {"move_working_tree_line", "A\r\nB\r\nC\r\nD\r\n",
       {{"line", Json::array({"context", 1})}, {"targetLine", Json::array({3})}, {"placement", "after"}},
       "B\r\nC\r\nA\r\nD\r\n", "Move working-tree line"},
  };
  for (const auto& [command, before_text, arguments, after_text, label] : cases) {
    SCOPED_TRACE(std::string(command) + " " + arguments.dump());
    repo.write("f.txt", before_text);
    repo.git({"add", "f.txt"});
    // `--allow-empty` is needed because neighbouring rows can start from the same text, and Git
    // refuses an ordinary commit with nothing to record.
    repo.git({"commit", "-q", "--allow-empty", "-m", "text"});
    const auto before = repo.state();
    const auto answer = run(command, "f.txt", false, arguments);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, nullptr);
    EXPECT_EQ(repo.text("f.txt"), after_text);
    // The unstaged view was used, so the index must still hold the text from before the edit.
    EXPECT_EQ(repo.staged_text("f.txt"), before_text);
    repo.expect_undo_round_trip(before, label);
  }
}

TEST_F(LineEdits, StagedViewChangesBothSidesInOneEntry) {
  repo.commit("base", {{"f.txt", "a\nb\nc\n"}});
  repo.write("f.txt", "a\nb\nc\nd\n");
  repo.git({"add", "f.txt"});
  const auto before = repo.state();
  const auto answer =
      run("edit_working_tree_line", "f.txt", true, {{"line", selection(2)}, {"newContent", "B"}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(repo.text("f.txt"), "a\nB\nc\nd\n");
  EXPECT_EQ(repo.staged_text("f.txt"), "a\nB\nc\nd\n");
  // A single undo has to bring back the file and the index together, and the redo has to change
  // both again.
  repo.expect_undo_round_trip(before, "Edit working-tree line");
}

// From the staged view the working-tree line must be the staged one; when it
// is not, the same number names another line and nothing is written.
TEST_F(LineEdits, StagedViewRefusesAWorkingTreeLineThatDiffers) {
  repo.commit("base", {{"f.txt", "a\nb\nc\n"}});
  repo.write("f.txt", "a\nb\nc\nd\n");
  repo.git({"add", "f.txt"});
  // Inserting "X" shifts the lines: number 2 is "b" in the index but "X" in the working tree, so
  // writing "B" there would overwrite the wrong line.
  repo.write("f.txt", "a\nX\nb\nc\nd\n");
  const auto before = repo.state();
  const auto answer =
      run("edit_working_tree_line", "f.txt", true, {{"line", selection(2)}, {"newContent", "B"}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(),
            "the working-tree file no longer matches the staged line; refresh the diff "
            "and try again");
  EXPECT_EQ(repo.state(), before);
}

// The working-tree side is written before the staged side; when the staged
// side cannot be written the file is put back and nothing is recorded.
TEST_F(LineEdits, FailedStagedWriteRestoresTheWorkingTreeFile) {
  repo.commit("base", {{"f.txt", "a\nb\n"}});
  repo.write("f.txt", "a\nb\nc\n");
  repo.git({"add", "f.txt"});
  // Git creates `index.lock` before it updates the index and fails if the file exists, so the
  // staged write fails after the working-tree write has been made.
  testing::write_file(repo.path() / ".git" / "index.lock", "");
  const auto answer =
      run("edit_working_tree_line", "f.txt", true, {{"line", selection(1)}, {"newContent", "A"}});
  ASSERT_FALSE(answer);
  EXPECT_NE(answer.error().find("index.lock"), std::string::npos) << answer.error();
  EXPECT_EQ(repo.text("f.txt"), "a\nb\nc\n");
  // The lock goes before the undo below, so that `undo()` returning false means there is no entry,
  // not that Git was blocked again.
  std::filesystem::remove(repo.path() / ".git" / "index.lock");
  EXPECT_EQ(repo.staged_text("f.txt"), "a\nb\nc\n");
  EXPECT_FALSE(repo.undo());

  // A staged side the operation cannot apply to leaves the file alone too.
  repo.write("f.txt", "a\nb\nc\nd\n");
  const auto beyond =
      run("edit_working_tree_line", "f.txt", true, {{"line", selection(4)}, {"newContent", "D"}});
  ASSERT_FALSE(beyond);
  EXPECT_EQ(beyond.error(), "selected line is outside the file");
  EXPECT_EQ(repo.text("f.txt"), "a\nb\nc\nd\n");
}

TEST_F(LineEdits, Refusals) {
  repo.commit("base", {{"f.txt", "a\nb\n"}});
  // The target lies beside the repository, inside the same temporary root. `link.txt` passes as a
  // plain relative path and is refused for where it leads.
  const auto outside = repo.root().path() / "outside.txt";
  testing::write_file(outside, "secret\n");
  std::filesystem::create_symlink(outside, repo.path() / "link.txt");
  const Json edit{{"line", selection(1)}, {"newContent", "x"}};
  struct Case {
    std::string_view command;
    std::string file;
    bool staged;
    Json arguments;
    std::string error;
  };
  const std::vector<Case> cases{
      {"edit_working_tree_line", "f.txt", false, {{"line", selection(1)}, {"newContent", "x\ry"}},
       "inline line edits must stay on one line"},
      {"split_working_tree_line", "f.txt", false,
       {{"line", selection(1)}, {"leftContent", "a"}, {"rightContent", "b\n"}},
       "inline line splits must stay on one line per side"},
      {"merge_working_tree_line_with_next", "f.txt", false,
       {{"line", selection(1)}, {"newContent", "a\nb"}},
       "inline line merges must stay on one line"},
      {"edit_working_tree_line", "f.txt", false,
       {{"line", selection(1, "deletion")}, {"newContent", "x"}},
       "removed lines cannot be edited"},
      {"edit_working_tree_line", "f.txt", true, edit, "selected file is not staged"},
      {"edit_working_tree_line", "f.txt", false, {{"line", selection(3)}, {"newContent", "x"}},
       "selected line is outside the file"},
      {"move_working_tree_line", "f.txt", false,
       {{"line", selection(1)}, {"targetLine", {{"newLine", 2}}}, {"placement", "After"}},
       "unsupported line move placement"},
      {"edit_working_tree_line", "../outside.txt", false, edit,
       "path is not a plain relative path inside the working tree: ../outside.txt"},
      {"edit_working_tree_line", ".git/config", false, edit,
       "path is not a plain relative path inside the working tree: .git/config"},
      {"edit_working_tree_line", "link.txt", false, edit,
       "selected file path leads outside the working tree: link.txt"},
      {"edit_working_tree_line", "f.txt", false, {{"line", Json::array({"context"})}, {"newContent", "x"}},
       "invalid args `line` for command `edit_working_tree_line`: invalid length 1, expected struct "
       "WorkingTreeEditableLineSelection with 2 elements"},
      {"move_working_tree_line", "f.txt", false,
       {{"line", selection(1)}, {"targetLine", Json::array({1, 2})}, {"placement", "after"}},
       "invalid args `targetLine` for command `move_working_tree_line`: invalid length 2, expected "
       "fewer elements in array"},
  };
  // Taken after the symbolic link is created, so the comparison after the loop covers nothing but
  // the refused commands.
  const auto before = repo.state();
  for (const auto& [command, file, staged, arguments, error] : cases) {
    const auto answer = run(command, file, staged, arguments);
    ASSERT_FALSE(answer) << command << " " << arguments.dump();
    EXPECT_EQ(answer.error(), error);
  }
  EXPECT_EQ(repo.state(), before);
  // The repository state does not include this file, so it is checked separately for a write
  // through the link.
  EXPECT_EQ(testing::read_file(outside), "secret\n");

  // A removed line is refused before the repository is even looked at.
  const auto removed = repo.call("move_working_tree_line",
                                 {{"path", "/nonexistent"}, {"filePath", "f.txt"}, {"staged", false},
                                  {"line", selection(1, "deletion")}, {"targetLine", {{"newLine", 2}}},
                                  {"placement", "after"}});
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error(), "removed lines cannot be moved");

  // Moving a line onto itself changes nothing and records nothing.
  const auto same = run("move_working_tree_line", "f.txt", false,
                        {{"line", selection(2)}, {"targetLine", {{"newLine", 2}}}, {"placement", "before"}});
  ASSERT_TRUE(same) << same.error();
  // The refusals above recorded nothing either, so an entry found here could come only from this
  // move.
  EXPECT_FALSE(repo.undo());
}

TEST_F(LineEdits, ConflictedFilesAreRefusedFromBothViews) {
  repo.make_conflict();
  for (const bool staged : {false, true}) {
    const auto answer = run("edit_working_tree_line", "c.txt", staged,
                            {{"line", selection(1)}, {"newContent", "x"}});
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "the selected line cannot be edited from this file state");
  }
  const auto move = run("move_working_tree_line", "c.txt", false,
                        {{"line", selection(1)}, {"targetLine", {{"newLine", 2}}}, {"placement", "sideways"}});
  ASSERT_FALSE(move);
  // "sideways" is not a valid placement, yet the file state is reported: that check comes before
  // the one for the placement.
  EXPECT_EQ(move.error(), "the selected line cannot be moved from this file state");
}

}  // namespace
}  // namespace quorvanta::working_tree
