/*
 * Calls the path commands by name with JSON arguments and judges them by what Git reports of the
 * index, by the files on disk and by exact error texts. A test starts from the fixture's three
 * committed files, edits the working tree, calls a command and compares. Commands that change the
 * index are also taken through undo and redo, where the state of the repository is compared as a
 * whole. Two tests look at how the work was done, through the operation log or a count of Git
 * runs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "git_operation_log/git_operation_log.hpp"
#include "support/base64.hpp"
#include "support/counted_git.hpp"
#include "support/json.hpp"
#include "working_tree/path_command.hpp"
#include "working_tree_repository.hpp"

namespace quorvanta::working_tree {
namespace {

using testing::read_file;
using testing::settle;
using testing::write_file;

// GoogleTest builds a new fixture object for each test, so no test sees what another one staged or
// could undo.
class Staging : public ::testing::Test {
 protected:
  // One file at each of three depths, so that selecting `src` must reach a nested file and still
  // leave `a.txt` alone.
  void SetUp() override {
    repo.commit("base", {{"a.txt", "a\n"}, {"src/b.txt", "b\n"}, {"src/deep/c.txt", "c\n"}});
  }

  // Runs the command, then checks that undo restores the state before it and
  // redo the state after it, with the label's messages.
  void expect_undoable(std::string_view command, Json paths, std::string_view label) {
    // The caller makes its edits before this point, so the command is the only change between the
    // two states.
    const auto before = repo.state();
    Json arguments = Json::object();
    // A null `paths` leaves the key out altogether, for the command that stages everything and
    // takes no selection.
    if (!paths.is_null()) arguments["paths"] = std::move(paths);
    const auto answer = repo.call(command, std::move(arguments));
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, nullptr);
    const auto after = repo.state();
    // Were the states equal, the comparisons after undo and redo would prove nothing. A failed
    // ASSERT returns from this helper only; the calling test goes on to its next line.
    ASSERT_NE(before, after);
    const auto undone = repo.undo();
    ASSERT_TRUE(undone) << undone.error();
    EXPECT_EQ((*undone)["message"], fmt::format("Undid {}.", label));
    EXPECT_EQ(repo.state(), before);
    const auto redone = repo.redo();
    ASSERT_TRUE(redone) << redone.error();
    EXPECT_EQ(repo.state(), after);
  }

  // Compares the index with HEAD: a status letter, a tab and the path on each line, in path order.
  // Edits that are not staged do not appear.
  std::string staged() const { return repo.git({"diff", "--cached", "--name-status"}); }

  testing::WorkingTreeRepository repo;
};

TEST_F(Staging, StageDirectoryAndUndo) {
  write_file(repo.path() / "a.txt", "a2\n");
  write_file(repo.path() / "src/b.txt", "b2\n");
  write_file(repo.path() / "src/deep/new.txt", "n\n");
  // The repeated `src` and the missing `gone.txt` must neither fail the command nor reach Git.
  // `a.txt` is changed but not selected, so it stays out of the list below.
  expect_undoable("stage_working_tree_paths", {"src", "src", "gone.txt"}, "Stage files");
  EXPECT_EQ(staged(), "M\tsrc/b.txt\nA\tsrc/deep/new.txt\n");
  // The directory reached Git once, as a literal pathspec.
  const auto log = git_operation_log::query(repo.path());
  EXPECT_TRUE(std::ranges::any_of(log, [](const auto& entry) {
    return entry.command == "git add -- ':(literal)src'" && entry.succeeded;
  }));
}

TEST_F(Staging, NamesThatLookLikePatternsAreStagedLiterally) {
  // As pathspecs, `:!x` would exclude and `[ab]` would match the file `a`, while `-f` could be
  // read as an option. `a` is not selected: it would turn up in the index only if the brackets
  // were taken as a pattern.
  write_file(repo.path() / ":!x", "1\n");
  write_file(repo.path() / "[ab]", "2\n");
  write_file(repo.path() / "a", "3\n");
  write_file(repo.path() / "-f", "4\n");
  const auto answer =
      repo.call("stage_working_tree_paths", {{"paths", {":!x", "[ab]", "-f"}}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(staged(), "A\t-f\nA\t:!x\nA\t[ab]\n");
}

// Every name Git can hold goes through the path actions and the patch views
// byte for byte, as status lists it. The answer is read back from the text the
// page receives, so a name that is not UTF-8 must come back in its bytes form.
TEST_F(Staging, NamesGitHoldsWorkInEveryPathActionAndPatchView) {
  // A hex escape takes in all hex digits that follow it. The dot and the space end these; a letter
  // from a to f right after one would change the byte.
  const std::vector<std::string> names = {
      "line\nfeed.txt", "carriage\rreturn.txt", "tab\there.txt", "quote\"d 'both'.txt",
      "back\\slash.txt", "-leading-dash.txt", "trailing\r", "src/deep/new\nline.txt",
      "latin1 caf\xe9.txt", "bad \xff\xfe bytes.txt"};
  // With `-z` Git prints the name unquoted and ends it with NUL. A name that is not in the index
  // gives empty output, so the comparison is false.
  const auto in_index = [&](const std::string& name) {
    return repo.git({"ls-files", "-z", "--", ":(literal)" + name}) == name + std::string(1, '\0');
  };
  // The argument the page sends back for the status entry of `name`.
  const auto listed_argument = [&](const std::string& name) -> std::optional<Json> {
    const auto status = repo.call("query_working_tree_status", {{"generation", 1}});
    if (!status) return std::nullopt;
    const auto received = Json::parse(support::json::to_compact_text(*status));
    for (const auto& entry : received["entries"]) {
      // A null `pathBytes` means that the plain string holds the name; otherwise the argument is
      // an object with the name in base64. Both are turned back into raw bytes below to find the
      // entry.
      const Json argument =
          entry["pathBytes"].is_null() ? entry["path"] : Json{{"bytes", entry["pathBytes"]}};
      const auto bytes = argument.is_string()
                             ? argument.get<std::string>()
                             : support::base64::decode(argument["bytes"].get<std::string>()).value();
      if (bytes == name) return argument;
    }
    return std::nullopt;
  };
  for (const auto& name : names) {
    // Base64 keeps the trace on one readable line for names with line breaks or bytes that are not
    // text.
    SCOPED_TRACE(Json(support::base64::encode(name)).dump());
    write_file(repo.path() / name, "first\n");
    const auto argument = listed_argument(name);
    ASSERT_TRUE(argument);
    const auto staged = repo.call("stage_working_tree_paths", {{"paths", {*argument}}});
    ASSERT_TRUE(staged) << staged.error();
    EXPECT_TRUE(in_index(name));
    const auto unstaged = repo.call("unstage_working_tree_paths", {{"paths", {*argument}}});
    ASSERT_TRUE(unstaged) << unstaged.error();
    EXPECT_FALSE(in_index(name));

    // Staged again because the unstage above emptied the entry. The commit makes the name tracked,
    // so the next write is a modification with a diff.
    ASSERT_TRUE(repo.call("stage_working_tree_paths", {{"paths", {*argument}}}));
    repo.git({"commit", "-q", "-m", "add"});
    // Cuts the line feed that `rev-parse` prints after the 40 digits of the id.
    const auto commit = repo.git({"rev-parse", "HEAD"}).substr(0, 40);
    write_file(repo.path() / name, "first\nsecond\n");
    const auto patch = repo.call("query_working_tree_file_patch",
                                 {{"filePath", *argument}, {"staged", false}, {"whitespace", "show"},
                                  {"contextLines", 3}, {"generation", 1}});
    ASSERT_TRUE(patch) << patch.error();
    // Only the uncommitted edit holds `second`, so finding it shows that the patch is the one for
    // this file's change.
    EXPECT_NE(support::json::to_compact_text(*patch).find("second"), std::string::npos);
    if (argument->is_string()) {
      const auto committed = repo.call("query_commit_file_patch", {{"commit", commit}, {"parent", nullptr}, {"filePath", name}, {"oldPath", nullptr}, {"whitespace", "show"}, {"contextLines", 3}, {"generation", 1}});
      ASSERT_TRUE(committed) << committed.error();
      EXPECT_NE(committed->dump().find("first"), std::string::npos) << committed->dump();
    }
    const auto discarded = repo.call("discard_working_tree_path", {{"filePath", *argument}});
    ASSERT_TRUE(discarded) << discarded.error();
    EXPECT_EQ(read_file(repo.path() / name), "first\n");
    // Discard has just put the committed text back, and untrack refuses a file without changes, so
    // the file needs a new edit first.
    write_file(repo.path() / name, "third\n");
    const auto untracked = repo.call("untrack_working_tree_paths", {{"paths", {*argument}}});
    ASSERT_TRUE(untracked) << untracked.error();
    // Only the index entry goes; the file keeps its latest text. The commit in the next round
    // records this removal along with the next name.
    EXPECT_FALSE(in_index(name));
    EXPECT_EQ(read_file(repo.path() / name), "third\n");
  }
  const auto not_base64 = repo.call("stage_working_tree_paths", {{"paths", {Json{{"bytes", "%%"}}}}});
  ASSERT_FALSE(not_base64);
  EXPECT_NE(not_base64.error().find("path bytes are not base64"), std::string::npos)
      << not_base64.error();
  // The length of 7 counts five characters, the NUL and the `x`. Without it the string would end
  // at the NUL and name the ordinary `a.txt`.
  const auto with_nul = repo.call("stage_working_tree_paths", {{"paths", {std::string("a.txt\0x", 7)}}});
  ASSERT_FALSE(with_nul);
  EXPECT_EQ(with_nul.error(), "file paths must not contain NUL characters");
}

TEST_F(Staging, PathsOutsideTheWorkingTreeAreRefused) {
  // `src/../a.txt` would lead to a tracked file, yet it is refused for its form: paths are not
  // normalised first. `.git/config` lies below the top folder but is refused as well.
  for (const std::string path : {"../x", "/etc/passwd", "src/../a.txt", ".git/config", ""}) {
    const auto answer = repo.call("stage_working_tree_paths", {{"paths", {path}}});
    ASSERT_FALSE(answer) << path;
    EXPECT_EQ(answer.error(),
              "path is not a plain relative path inside the working tree: " + path);
  }
  const auto empty = repo.call("stage_working_tree_paths", {{"paths", Json::array()}});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), "no files were selected");
}

TEST_F(Staging, NothingChangedRunsNoGit) {
  const auto answer = repo.call("stage_working_tree_paths", {{"paths", {"a.txt"}}});
  ASSERT_TRUE(answer) << answer.error();
  // Staging an unchanged file succeeds without a logged Git run and leaves no undo entry behind.
  EXPECT_TRUE(git_operation_log::query(repo.path()).empty());
  EXPECT_FALSE(repo.undo());
}

// Each Git run parses the repository's whole configuration, so a Stage runs
// Git only for what it does not know: the status and its ignored listing, the
// blobs of the index entries the status named (none for new files), `add`, the
// index after it and HEAD for the undo entry. The undo entry still restores
// the index.
TEST_F(Staging, StageRunsGitOnlyForWhatTheStatusDidNotTell) {
  struct Case {
    std::string name;
    Json paths;
    std::size_t runs;
  };
  write_file(repo.path() / "a.txt", "a2\n");
  write_file(repo.path() / "src/b.txt", "b2\n");
  write_file(repo.path() / "src/deep/new.txt", "n\n");
  write_file(repo.path() / "new.txt", "n\n");
  testing::CountedGit git(repo.root() / "bin");
  settle(repo.root().path());
  // Git's version and the repository's place are read once, then kept.
  ASSERT_TRUE(repo.call("query_working_tree_status", {{"generation", 1}}));
  const auto log = repo.root() / "bin/git-runs";
  // The new file has no index entry and so no blob to read, which saves one run: 6 instead of 7.
  // The directory and the file together still take 7, as one `add` covers both.
  for (const auto& [name, paths, runs] : std::vector<Case>{
           {"a changed file", {"a.txt"}, 7},
           {"a new file", {"new.txt"}, 6},
           {"a directory and a file", {"src", "a.txt"}, 7}}) {
    SCOPED_TRACE(name);
    // The state is taken before the counter is read, and the count is compared before the next
    // state, so Git runs made for the comparison do not count.
    const auto before = repo.state();
    const auto runs_before = git.runs();
    const auto logged_before = read_file(log).size();
    const auto answer = repo.call("stage_working_tree_paths", {{"paths", paths}});
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(git.runs() - runs_before, runs) << read_file(log).substr(logged_before);
    ASSERT_NE(repo.state(), before);
    const auto undone = repo.undo();
    ASSERT_TRUE(undone) << undone.error();
    // The undo also prepares the next case: the last one selects `a.txt` again, which must be
    // unstaged by then.
    EXPECT_EQ(repo.state(), before);
  }
}

TEST_F(Staging, UnstageAndUndo) {
  write_file(repo.path() / "a.txt", "a2\n");
  write_file(repo.path() / "src/b.txt", "b2\n");
  repo.git({"add", "."});
  expect_undoable("unstage_working_tree_paths", {"a.txt"}, "Unstage files");
  EXPECT_EQ(staged(), "M\tsrc/b.txt\n");
}

TEST_F(Staging, StageAllAndUndo) {
  write_file(repo.path() / ".gitignore", "*.log\n");
  write_file(repo.path() / "x.log", "ignored\n");
  write_file(repo.path() / "a.txt", "a2\n");
  write_file(repo.path() / "new.txt", "n\n");
  // `.gitignore` is itself new and gets staged, while the `x.log` it ignores must not appear.
  expect_undoable("stage_all_working_tree_changes", nullptr, "Stage all files");
  EXPECT_EQ(staged(), "A\t.gitignore\nM\ta.txt\nA\tnew.txt\n");
}

TEST_F(Staging, UntrackKeepsFilesAndUndoes) {
  write_file(repo.path() / "src/b.txt", "b2\n");
  // `src` has a change below it, but `a.txt` has none, and one such path refuses the whole
  // request.
  const auto unchanged = repo.call("untrack_working_tree_paths", {{"paths", {"src", "a.txt"}}});
  ASSERT_FALSE(unchanged);
  EXPECT_EQ(unchanged.error(), "selected file is no longer changed: a.txt");

  write_file(repo.path() / "new.txt", "n\n");
  const auto untracked = repo.call("untrack_working_tree_paths", {{"paths", {"new.txt"}}});
  ASSERT_FALSE(untracked);
  EXPECT_EQ(untracked.error(), "selected path is no longer tracked");

  // One changed file is enough for a directory: the unedited `src/deep/c.txt` is untracked along
  // with `src/b.txt`.
  expect_undoable("untrack_working_tree_paths", {"src"}, "Untrack files");
  EXPECT_EQ(staged(), "D\tsrc/b.txt\nD\tsrc/deep/c.txt\n");
  EXPECT_EQ(read_file(repo.path() / "src/deep/c.txt"), "c\n");
}

// The program's own refusals read as its own: only Git's failures say "Git failed".
TEST_F(Staging, ConflictMarkersBlockStaging) {
  testing::WorkingTreeRepository conflicted;
  conflicted.make_conflict();
  const auto refused = conflicted.call("stage_working_tree_paths", {{"paths", {"c.txt"}}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "resolve conflict markers in c.txt before staging it");
  const auto untrack = conflicted.call("untrack_working_tree_paths", {{"paths", {"c.txt"}}});
  ASSERT_FALSE(untrack);
  EXPECT_EQ(untrack.error(), "resolve conflicts before untracking files");

  // Overwriting the file removes the markers. Staging then settles the conflict, so Git lists an
  // ordinary `M` and no unmerged entry.
  write_file(conflicted.path() / "c.txt", "resolved\n");
  const auto staged = conflicted.call("stage_all_working_tree_changes");
  ASSERT_TRUE(staged) << staged.error();
  EXPECT_EQ(conflicted.git({"diff", "--cached", "--name-status"}), "M\tc.txt\n");
}

TEST_F(Staging, LargeSelectionsGoThroughStandardInput) {
  std::vector<std::string> paths;
  // Few files with long names, so that the selection outgrows one command line
  // without making the test slow.
  const std::string directory = "many/" + std::string(120, 'd') + "/";
  // Each path has 5 + 120 + 1 + 60 + 4 = 190 characters, so 900 of them come to 171,000.
  for (int index = 0; index < 900; ++index) {
    paths.push_back(fmt::format("{}{:0>60}.txt", directory, index));
    write_file(repo.path() / paths.back(), "x\n");
  }
  ASSERT_EQ(git::path_command_arguments({"add"}, paths),
            (std::vector<std::string>{"add", "--pathspec-from-file=-", "--pathspec-file-nul"}));
  repo.git({"add", "many"});
  repo.git({"commit", "-q", "-m", "many"});
  // Every file needs an edit, since untrack refuses selected files that have not changed.
  for (const auto& path : paths) write_file(repo.path() / path, "y\n");

  const auto answer = repo.call("untrack_working_tree_paths", {{"paths", paths}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(repo.git({"ls-files", "many"}), "");
  EXPECT_EQ(read_file(repo.path() / paths.back()), "y\n");
  const auto undone = repo.undo();
  ASSERT_TRUE(undone) << undone.error();
  // `ls-files` prints each name with a line feed, 900 × 191 = 171,900 bytes. The sum works because
  // the padded names are equally long and need no quoting.
  EXPECT_EQ(repo.git({"ls-files", "many"}).size(), 900u * (paths.front().size() + 1));
}

}  // namespace
}  // namespace quorvanta::working_tree
