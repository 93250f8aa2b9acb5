/*
 * Drives the command `apply_working_tree_line` against Git repositories and checks how staging,
 * unstaging and discarding one diff line change the index or the working-tree file. A test commits
 * a base text, writes a changed one, looks the wanted line up in the current diff by its content
 * and sends it back with a side and an action. The results are read as the staged text or the file
 * text, and many steps also check undo. Further tests pin the refusals with their exact wording,
 * and the last one calls the insertion-position function directly on a hand-made patch.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "patch_repository.hpp"
#include "working_tree/line_ending_flavours.hpp"
#include "working_tree/line_staging.hpp"
#include "commit_details/patch_notes.hpp"

namespace quorvanta::working_tree {
namespace {

using testing::PatchRepository;

// Hands back the raw answer, so the refusal tests can read its error, and takes the line as JSON
// so that they can send stale or malformed selections.
commands::Answer apply_line(PatchRepository& repo, const std::string& file, bool staged,
                            Json line, std::string_view action) {
  return repo.call("apply_working_tree_line", {{"filePath", file},
                                                {"staged", staged},
                                                {"line", std::move(line)},
                                                {"action", action}});
}

// Runs the action on the diff line with that content and checks it succeeded.
void act(PatchRepository& repo, const std::string& file, bool staged, std::string_view content,
         std::string_view action) {
  // The line is looked up in the diff at each call because earlier actions shift the line numbers;
  // a selection kept from before could be refused. ASSERT_TRUE needs a function returning void and
  // leaves this helper alone, so after a failure the calling test still runs its own checks.
  const auto answer = apply_line(repo, file, staged, repo.line(file, staged, content), action);
  ASSERT_TRUE(answer) << content << ": " << answer.error();
  EXPECT_EQ(*answer, nullptr);
}

// The lines joined with `ending`, the last one without it unless `final_newline`.
std::string text_of(std::vector<std::string> lines, std::string_view ending, bool final_newline) {
  // For example, {"a", "b"} with CR LF and no final newline gives "a\r\nb"; an empty list gives an
  // empty text in both cases.
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    text += lines[i];
    if (i + 1 < lines.size() || final_newline) text += ending;
  }
  return text;
}

// Takes the index from the base text through four actions and back to the base. The last line f is
// the same on both sides, so in the flavour without a final newline these edits must leave it
// unterminated.
TEST(LineStaging, SingleLinesInTheMiddleOfAFile) {
  for (const auto& [name, ending, final_newline] : testing::kLineEndingFlavours) {
    SCOPED_TRACE(name);
    PatchRepository repo;
    // Input and expected texts go through the same builder, so a line that comes back with the
    // wrong ending fails the comparison even when its words are right.
    const auto text = [&](std::vector<std::string> lines) {
      return text_of(std::move(lines), ending, final_newline);
    };
    // The unchanged b stands between the added "new" and the deleted "c", so these are two
    // separate changes and not a replaced pair.
    repo.commit("base", {{"f.txt", text({"a", "b", "c", "d", "e", "f"})}});
    repo.write("f.txt", text({"a", "new", "b", "d", "e", "f"}));

    // The state must be taken before the action, since the undo check compares against it. The
    // next step still expects "new" in the index, so the round trip has to end with the action in
    // force again.
    auto before = repo.state();
    act(repo, "f.txt", false, "+new", "stage");
    EXPECT_EQ(repo.staged_text("f.txt"), text({"a", "new", "b", "c", "d", "e", "f"}));
    repo.expect_undo_round_trip(before, "Apply working-tree line");

    // Staging a deletion takes the line out of the index: a, new, b, c, d, e, f becomes a, new, b,
    // d, e, f, which now equals the working-tree file.
    before = repo.state();
    act(repo, "f.txt", false, "-c", "stage");
    EXPECT_EQ(repo.staged_text("f.txt"), text({"a", "new", "b", "d", "e", "f"}));
    repo.expect_undo_round_trip(before, "Apply working-tree line");

    // From here the lines come from the staged diff, HEAD against the index. Unstaging an addition
    // removes it from the index, while the deletion of c stays staged.
    before = repo.state();
    act(repo, "f.txt", true, "+new", "unstage");
    EXPECT_EQ(repo.staged_text("f.txt"), text({"a", "b", "d", "e", "f"}));
    repo.expect_undo_round_trip(before, "Apply working-tree line");

    // Unstaging a deletion has to put the line back at its old place, between b and d, which makes
    // the index equal to the base again.
    before = repo.state();
    act(repo, "f.txt", true, "-c", "unstage");
    EXPECT_EQ(repo.staged_text("f.txt"), text({"a", "b", "c", "d", "e", "f"}));
    repo.expect_undo_round_trip(before, "Apply working-tree line");

    // Discards change the working-tree file only, and undo brings the text back.
    PatchRepository fresh;
    fresh.commit("base", {{"f.txt", text({"a", "b", "c", "d", "e", "f"})}});
    // Holds three changes against the base: "new" added, c deleted, and e replaced by E.
    fresh.write("f.txt", text({"a", "new", "b", "d", "E", "f"}));
    before = fresh.state();
    act(fresh, "f.txt", false, "+new", "discard");
    EXPECT_EQ(fresh.text("f.txt"), text({"a", "b", "d", "E", "f"}));
    fresh.expect_undo_round_trip(before, "Apply working-tree line");
    act(fresh, "f.txt", false, "-c", "discard");
    EXPECT_EQ(fresh.text("f.txt"), text({"a", "b", "c", "d", "E", "f"}));
    // E stands where e was. Merely removing the added line would leave a, b, c, d, f, so the
    // expected text shows that the deleted partner is restored in the same step.
    before = fresh.state();
    act(fresh, "f.txt", false, "+E", "discard");  // replaced: its partner comes back
    EXPECT_EQ(fresh.text("f.txt"), text({"a", "b", "c", "d", "e", "f"}));
    fresh.expect_undo_round_trip(before, "Apply working-tree line");
  }
}

// The diff marks a last line without a line feed; that line is matched and
// written without one.
TEST(LineStaging, LastLineWithoutNewline) {
  PatchRepository repo;
  repo.commit("base", {{"f.txt", "a\nb\nlast"}});
  repo.write("f.txt", "a\nb\n");
  auto before = repo.state();
  // Git's diff follows such a line with its own no-newline marker. Staging the deletion must leave
  // "b\n" with its line feed, so the index ends as the file does.
  act(repo, "f.txt", false, "-last", "stage");
  EXPECT_EQ(repo.staged_text("f.txt"), "a\nb\n");
  repo.expect_undo_round_trip(before, "Apply working-tree line");

  // A carriage return with no line feed after it is not a line ending. The line is selected as
  // "+last", yet its "\r" has to reach the index unchanged.
  repo.write("f.txt", "a\nb\nlast\r");
  act(repo, "f.txt", false, "+last", "stage");
  EXPECT_EQ(repo.staged_text("f.txt"), "a\nb\nlast\r");
  // The index now holds the line with its "\r" and the file does not, so discarding the deletion
  // must write back "last\r", again without adding a line feed.
  repo.write("f.txt", "a\nb\n");
  act(repo, "f.txt", false, "-last", "discard");
  EXPECT_EQ(repo.text("f.txt"), "a\nb\nlast\r");
}

TEST(LineStaging, RenamedAndUntrackedFiles) {
  PatchRepository repo;
  repo.commit("base", {{"old.txt", "a\nb\nc\n"}});
  // `git mv` stages the rename, so the unstaged diff of new.txt is against the three lines already
  // in the index under the new name.
  repo.git({"mv", "old.txt", "new.txt"});
  repo.write("new.txt", "a\nb\nB2\nc\n");
  auto before = repo.state();
  act(repo, "new.txt", false, "+B2", "stage");
  EXPECT_EQ(repo.staged_text("new.txt"), "a\nb\nB2\nc\n");
  repo.expect_undo_round_trip(before, "Apply working-tree line");
  // On the staged side the file is a rename with B2 added. Unstaging the line takes B2 out and
  // must leave a, b and c in the index under the new name.
  before = repo.state();
  act(repo, "new.txt", true, "+B2", "unstage");
  EXPECT_EQ(repo.staged_text("new.txt"), "a\nb\nc\n");
  repo.expect_undo_round_trip(before, "Apply working-tree line");

  // An untracked file has no index entry, so staging one of its lines has to create an entry that
  // holds just that line.
  repo.write("fresh.txt", "one\ntwo\nthree\n");
  before = repo.state();
  act(repo, "fresh.txt", false, "+two", "stage");
  // `ls-files -s` starts with the mode; 100644 is a regular file that is not executable. Seven
  // characters take in the six digits and the space.
  EXPECT_EQ(repo.git({"ls-files", "-s", "fresh.txt"}).substr(0, 7), "100644 ");
  EXPECT_EQ(repo.staged_text("fresh.txt"), "two\n");
  repo.expect_undo_round_trip(before, "Apply working-tree line");
  // With "two" in the index, the other two lines are still additions. Discarding "three" must
  // leave "one" in the file, though it is unstaged as well.
  act(repo, "fresh.txt", false, "+three", "discard");
  EXPECT_EQ(repo.text("fresh.txt"), "one\ntwo\n");
}

// A replaced line is put back only where the file still holds the added line.
// A working-tree encoding Git converts from makes the diff's lines other
// than the file's: the line at the added line's number does not read as it.
TEST(LineStaging, DiscardByReplacementChecksTheFileLine) {
  PatchRepository repo;
  // The length 12 is six characters of two bytes each. It has to be passed, because a string made
  // from the literal alone would stop at its first zero byte.
  repo.commit("base", {{".gitattributes", "f.txt working-tree-encoding=UTF-16LE\n"},
                       {"f.txt", std::string("a\0\n\0b\0\n\0c\0\n\0", 12)}});
  // Split at the byte 0x0A, the second line of the file is a zero byte, B and another zero byte,
  // while the diff, made from the converted text, shows plain "B".
  repo.write("f.txt", std::string("a\0\n\0B\0\n\0c\0\n\0", 12));
  const auto answer =
      apply_line(repo, "f.txt", false, repo.line("f.txt", false, "+B"), "discard");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "selected line no longer matches the file content");
  // The refusal has to come before anything is written, so the bytes are compared again.
  EXPECT_EQ(repo.text("f.txt"), std::string("a\0\n\0B\0\n\0c\0\n\0", 12));
}

// A clean filter, the user's own too, does not run on the program's own
// reads: the lines shown are not the ones Git would stage, so no line of
// such a file is staged or discarded on its own.
TEST(LineStaging, NoLineOfAFilteredFileIsActedOn) {
  PatchRepository repo;
  repo.git({"config", "--global", "filter.skipfirst.clean", "sed 1d"});
  repo.git({"config", "--global", "filter.skipfirst.smudge", "cat"});
  repo.commit("base", {{"f.txt", "a\nb\nc\n"}});
  // The attribute is written after the base commit, so the committed text went in unfiltered.
  repo.write(".gitattributes", "f.txt filter=skipfirst\n");
  repo.write("f.txt", "HEADER\na\nB\nc\n");
  const auto answer =
      apply_line(repo, "f.txt", false, repo.line("f.txt", false, "+B"), "discard");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), commit_details::patch::kNoLineActionsWithoutCleanFilter);
  EXPECT_EQ(repo.text("f.txt"), "HEADER\na\nB\nc\n");
}

TEST(LineStaging, Refusals) {
  PatchRepository repo;
  repo.commit("base", {{"f.txt", "a\nb\nc\n"}});
  repo.write("f.txt", "a\nB\nc\n");
  const auto added = repo.line("f.txt", false, "+B");
  // Same content, but number 3, where the file holds c. Matching by content alone would accept
  // this selection.
  auto moved = added;
  moved["newLine"] = 3;
  auto context = repo.line("f.txt", false, " a");
  struct Case {
    bool staged;
    Json line;
    std::string action;
    std::string error;
  };
  // These rows run while nothing is staged, which the "selected file is not staged" row needs.
  // None of them may change the repository, since the call after the loop still has to find the
  // same added line. The last three rows are about decoding the selection: too few array elements,
  // a missing field and a negative line number.
  const std::vector<Case> cases{
      {false, context, "stage",
       "only added and deleted lines can be changed individually"},
      {false, moved, "stage", "selected line no longer exists"},
      {false, added, "unstage", "the selected line cannot be unstaged"},
      {true, added, "stage", "selected file is not staged"},
      {false, Json::array({"addition", "+B", nullptr}), "stage",
       "invalid args `line` for command `apply_working_tree_line`: invalid length 3, expected "
       "struct WorkingTreePatchLineSelection with 4 elements"},
      {false, {{"content", "+B"}}, "stage",
       "invalid args `line` for command `apply_working_tree_line`: missing field `kind`"},
      {false, {{"kind", "addition"}, {"content", "+B"}, {"newLine", -1}}, "stage",
       "invalid args `line` for command `apply_working_tree_line`: invalid value: integer `-1`, "
       "expected u64"},
  };
  for (const auto& [staged, line, action, error] : cases) {
    const auto answer = apply_line(repo, "f.txt", staged, line, action);
    ASSERT_FALSE(answer) << line;
    EXPECT_EQ(answer.error(), error);
  }
  // The array form works too.
  const auto answer = apply_line(repo, "f.txt", false,
                                 Json::array({"addition", "+B", nullptr, 2}), "stage");
  // The four elements are kind, content, old line and new line; an added line has no old number,
  // hence the null. This call also stages B, and the loop below depends on that.
  ASSERT_TRUE(answer) << answer.error();
  // With B in the index the line does exist on the staged side, so these refusals are about the
  // action: staging and discarding apply to unstaged lines.
  for (const auto& [action, error] : std::vector<std::pair<std::string, std::string>>{
           {"stage", "the selected line cannot be staged"},
           {"discard", "the selected line cannot be discarded"}}) {
    const auto refused =
        apply_line(repo, "f.txt", true, repo.line("f.txt", true, "+B"), action);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), error);
  }
}

// The file's state decides before the line does: a conflicted file takes no
// line action, and a file whose changes are all staged has no unstaged line.
TEST(LineStaging, RefusalsFromTheFileState) {
  PatchRepository conflicted;
  conflicted.make_conflict();
  // The selection is written out by hand instead of being looked up; the file's state is expected
  // to settle the answer in all three cases.
  const auto ours = Json::array({"addition", "+ours", nullptr, 2});
  for (const auto& [staged, action] : std::vector<std::pair<bool, std::string>>{
           {false, "stage"}, {false, "discard"}, {true, "unstage"}}) {
    const auto refused = apply_line(conflicted, "c.txt", staged, ours, action);
    ASSERT_FALSE(refused) << action;
    EXPECT_EQ(refused.error(), "the selected line cannot be changed from this file state");
  }

  PatchRepository repo;
  repo.commit("base", {{"f.txt", "a\nb\n"}});
  repo.write("f.txt", "a\nB\n");
  repo.git({"add", "f.txt"});
  // The line is taken from the staged diff, as the unstaged one is empty once everything is added.
  // It is then sent with `staged` false to get the file-level refusal.
  const auto staged_line = repo.line("f.txt", true, "+B");
  for (const std::string action : {"stage", "discard"}) {
    const auto refused = apply_line(repo, "f.txt", false, staged_line, action);
    ASSERT_FALSE(refused) << action;
    EXPECT_EQ(refused.error(), "selected file has no unstaged changes");
  }
  // Neither refused action may touch the file or the index.
  EXPECT_EQ(repo.text("f.txt"), "a\nB\n");
  EXPECT_EQ(repo.staged_text("f.txt"), "a\nB\n");
}

TEST(LineStagingInsertion, AnchorsOnANeighbourThatStillMatches) {
  using namespace patch;
  const auto lines = testing::patch_lines(Json::array({
      {{"kind", "hunk"}, {"content", "@@ -1,2 +1,3 @@"}, {"lineEnding", "lf"}},
      {{"kind", "context"}, {"content", " a"}, {"lineEnding", "lf"}},
      {{"kind", "addition"}, {"content", "+b"}, {"lineEnding", "lf"}},
      {{"kind", "context"}, {"content", " c"}, {"lineEnding", "lf"}},
  }));
  auto numbered = lines;
  numbered[1].old_line = 1;
  numbered[1].new_line = 1;
  numbered[2].new_line = 2;
  numbered[3].old_line = 2;
  numbered[3].new_line = 3;
  EXPECT_EQ(insertion_index_for_patch_line(numbered, 2, {"a\n", "c\n"}, DiffSide::Old).value(), 1U);
  // The preceding line decides: it reads "x" and not "a", so the call is refused even though c
  // still matches after it.
  EXPECT_EQ(insertion_index_for_patch_line(numbered, 2, {"x\n", "c\n"}, DiffSide::Old)
                .error()
                .message(),
            "file changed since the selected line was reviewed");
  // Without a numbered line before it, the line goes in front of the next one.
  auto first = numbered;
  first.erase(first.begin() + 1);
  first[2].old_line = 1;
  EXPECT_EQ(insertion_index_for_patch_line(first, 1, {"c\n"}, DiffSide::Old).value(), 0U);
  // No anchor at all: only an empty target takes it.
  const std::vector<commit_details::patch::PatchLine> alone{numbered[0], numbered[2]};
  // Nothing but the header and the addition is left. In an empty target, index 0 is the one
  // possible position; with "z\n" present the order could not be told.
  EXPECT_EQ(insertion_index_for_patch_line(alone, 1, {}, DiffSide::Old).value(), 0U);
  EXPECT_EQ(insertion_index_for_patch_line(alone, 1, {"z\n"}, DiffSide::Old).error().message(),
            "selected line has no reliable diff position");
}

}  // namespace
}  // namespace quorvanta::working_tree
