/*
 * Exercises `apply_working_tree_hunk`, the command that stages, unstages or discards one hunk
 * picked by its position in a file's diff. The tests write a twenty-line file with a few changed
 * lines, send the command, then compare the staged and working-tree text with freshly built
 * expectations. Hunk numbers count from zero within the view chosen by `staged`, and they shift
 * after a successful call because the hunk leaves that view. Later steps in a test therefore
 * depend on the state left by earlier ones. Refused calls are checked by their exact error text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "git_operation_log/git_operation_log.hpp"
#include "patch_repository.hpp"
#include "working_tree/hunk_fingerprint.hpp"
#include "working_tree/line_ending_flavours.hpp"

namespace quorvanta::working_tree {
namespace {

// Twenty numbered lines with `ending` after each (none after the last when
// `final_newline` is false); `changed` lines read "line N changed".
std::string numbered(std::string_view ending, bool final_newline,
                     const std::vector<int>& changed = {}) {
  std::string text;
  for (int n = 1; n <= 20; ++n) {
    text += "line " + std::to_string(n);
    if (std::ranges::find(changed, n) != changed.end()) text += " changed";
    if (n < 20 || final_newline) text += ending;
  }
  return text;
}

// Takes the repository as an argument, so the flavour loop can use a fresh one per pass while
// `HunkStaging` hands in its own. The default fingerprint goes out as JSON null, and the command
// then works on whatever hunk sits at that index.
commands::Answer apply_hunk(testing::PatchRepository& repo, const std::string& file, bool staged,
                           std::uint64_t hunk, Json action, Json fingerprint = nullptr) {
  return repo.call("apply_working_tree_hunk", {{"filePath", file},
                                                {"staged", staged},
                                                {"hunkIndex", hunk},
                                                {"action", std::move(action)},
                                                {"expectedFingerprint", std::move(fingerprint)}});
}

// GoogleTest builds a new fixture object for each test, so no staged change or undo entry carries
// over from one test to the next.
class HunkStaging : public ::testing::Test {
 protected:
  commands::Answer apply(const std::string& file, bool staged, std::uint64_t hunk, Json action,
                         Json fingerprint = nullptr) {
    return apply_hunk(repo, file, staged, hunk, std::move(action), std::move(fingerprint));
  }

  // The fingerprint the interface computes over the lines it shows.
  std::string fingerprint(const std::string& file, bool staged, std::uint64_t hunk) {
    // Computed from the patch as the repository reports it at this moment, so a test that needs an
    // outdated fingerprint must take it before rewriting the file.
    return patch::patch_hunk_fingerprint(testing::patch_lines(repo.patch(file, staged)["lines"]),
                                         hunk)
        .value();
  }

  testing::PatchRepository repo;
};

TEST(HunkStagingFlavours, StageUnstageAndDiscardTheMiddleHunk) {
  for (const auto& [name, ending, final_newline] : testing::kLineEndingFlavours) {
    SCOPED_TRACE(name);
    testing::PatchRepository repo;
    const std::string file = "f.txt";
    repo.commit("base", {{file, numbered(ending, final_newline)}});
    const auto worktree = numbered(ending, final_newline, {2, 10, 20});
    repo.write(file, worktree);
    const auto apply = [&](bool staged, std::uint64_t hunk, const char* action) {
      return apply_hunk(repo, file, staged, hunk, action);
    };

    auto before = repo.state();
    auto answer = apply(false, 1, "stage");
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, nullptr);
    EXPECT_EQ(repo.staged_text(file), numbered(ending, final_newline, {10}));
    EXPECT_EQ(repo.text(file), worktree);
    repo.expect_undo_round_trip(before, "Apply working-tree hunk");

    // The last hunk carries the missing final newline with it.
    answer = apply(false, 1, "stage");
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(repo.staged_text(file), numbered(ending, final_newline, {10, 20}));

    before = repo.state();
    answer = apply(true, 0, "unstage");
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(repo.staged_text(file), numbered(ending, final_newline, {20}));
    repo.expect_undo_round_trip(before, "Apply working-tree hunk");

    before = repo.state();
    answer = apply(false, 0, "discard");
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(repo.text(file), numbered(ending, final_newline, {10, 20}));
    EXPECT_EQ(repo.staged_text(file), numbered(ending, final_newline, {20}));
    // Discarded text comes back with undo.
    repo.expect_undo_round_trip(before, "Apply working-tree hunk");
  }
}

TEST_F(HunkStaging, RenamedFile) {
  repo.commit("base", {{"old.txt", numbered("\n", true)}});
  repo.git({"mv", "old.txt", "new.txt"});
  repo.write("new.txt", numbered("\n", true, {2, 10, 18}));

  const auto before = repo.state();
  ASSERT_TRUE(apply("new.txt", false, 1, "stage"));
  EXPECT_EQ(repo.staged_text("new.txt"), numbered("\n", true, {10}));
  repo.expect_undo_round_trip(before, "Apply working-tree hunk");

  // Unstaging the hunk keeps the rename staged.
  const auto staged = repo.state();
  ASSERT_TRUE(apply("new.txt", true, 0, "unstage"));
  EXPECT_EQ(repo.staged_text("new.txt"), numbered("\n", true));
  // `R100` means Git pairs the two names with identical content: the hunk has left the index, the
  // new name has not.
  EXPECT_EQ(repo.git({"diff", "--cached", "-M", "--name-status"}), "R100\told.txt\tnew.txt\n");
  repo.expect_undo_round_trip(staged, "Apply working-tree hunk");

  ASSERT_TRUE(apply("new.txt", false, 0, "discard"));
  EXPECT_EQ(repo.text("new.txt"), numbered("\n", true, {10, 18}));
}

TEST_F(HunkStaging, FingerprintGuardsTheReviewedHunk) {
  repo.commit("base", {{"a.txt", numbered("\n", true)}});
  repo.write("a.txt", numbered("\n", true, {2, 18}));
  const auto reviewed = fingerprint("a.txt", false, 1);

  // One character short: a matching prefix must not be enough.
  auto refused = apply("a.txt", false, 1, "stage", reviewed.substr(0, reviewed.size() - 1));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "selected hunk changed since it was reviewed");
  std::string upper = reviewed;
  // `toupper` changes letters and leaves digits, so this shows that the comparison is
  // case-sensitive.
  std::ranges::transform(upper, upper.begin(), ::toupper);
  EXPECT_FALSE(apply("a.txt", false, 1, "stage", upper));
  EXPECT_EQ(repo.git({"diff", "--cached"}), "");

  // The file changed since: the hunk at that position is another one.
  repo.write("a.txt", numbered("\n", true, {2, 17, 18}));
  refused = apply("a.txt", false, 1, "stage", reviewed);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "selected hunk changed since it was reviewed");

  // The same text gives the same fingerprint, so the value taken at the start is accepted again;
  // rewriting the file in between does not matter.
  repo.write("a.txt", numbered("\n", true, {2, 18}));
  const auto answer = apply("a.txt", false, 1, "stage", reviewed);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(repo.staged_text("a.txt"), numbered("\n", true, {18}));
  const auto log = git_operation_log::query(repo.path());
  EXPECT_TRUE(std::ranges::any_of(log, [](const auto& entry) {
    // `--cached` applies the patch to the index without touching the working tree, and the final
    // `-` reads it from standard input.
    return entry.command == "git apply --cached --whitespace=nowarn -" && entry.succeeded;
  }));
}

TEST_F(HunkStaging, Refusals) {
  repo.commit("base", {{"a.txt", numbered("\n", true)}});
  repo.write("a.txt", numbered("\n", true, {2, 18}));
  repo.write("new.txt", "fresh\n");
  struct Case {
    std::string file;
    bool staged;
    std::uint64_t hunk;
    Json action;
    Json fingerprint;
    std::string error;
  };
  const std::vector<Case> cases{
      {"gone.txt", false, 0, "stage", nullptr, "selected file is no longer changed"},
      {"new.txt", false, 0, "stage", nullptr,
       "the selected hunk cannot be changed from this file state"},
      {"a.txt", true, 0, "unstage", nullptr, "selected file is not staged"},
      {"a.txt", false, 2, "stage", nullptr, "selected hunk no longer exists"},
      {"a.txt", false, 2, "stage", "0", "selected hunk is no longer available"},
      {"a.txt", false, 0, "unstage", nullptr, "an unstaged hunk cannot be unstaged"},
      {"a.txt", false, 0, "Stage", nullptr,
       "invalid args `action` for command `apply_working_tree_hunk`: unknown variant `Stage`, "
       "expected one of `stage`, `unstage`, `discard`"},
  };
  for (const auto& [file, staged, hunk, action, fingerprint, error] : cases) {
    const auto answer = apply(file, staged, hunk, action, fingerprint);
    ASSERT_FALSE(answer) << file << " " << action;
    EXPECT_EQ(answer.error(), error);
  }
  // The enumeration is also accepted as an object with one key.
  ASSERT_TRUE(apply("a.txt", false, 0, {{"stage", nullptr}}));
  for (const auto& [action, error] :
       std::vector<std::pair<std::string, std::string>>{
           {"stage", "a staged hunk cannot be staged again"},
           {"discard", "staged changes must be unstaged before discarding"}}) {
    const auto answer = apply("a.txt", true, 0, action);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), error);
  }
}

// A conflicted file takes no hunk action, and an unstaged hunk of a file
// whose changes are all staged does not exist.
TEST_F(HunkStaging, RefusalsFromTheFileState) {
  // A separate repository keeps the conflict away from `repo`, which needs an ordinary commit
  // further down.
  testing::PatchRepository conflicted;
  conflicted.make_conflict();
  for (const auto& [staged, action] : std::vector<std::pair<bool, std::string>>{
           {false, "stage"}, {false, "discard"}, {true, "unstage"}}) {
    const auto refused = apply_hunk(conflicted, "c.txt", staged, 0, action);
    ASSERT_FALSE(refused) << action;
    EXPECT_EQ(refused.error(), "the selected hunk cannot be changed from this file state");
  }

  repo.commit("base", {{"a.txt", numbered("\n", true)}});
  repo.write("a.txt", numbered("\n", true, {2}));
  repo.git({"add", "a.txt"});
  for (const std::string action : {"stage", "discard"}) {
    const auto refused = apply("a.txt", false, 0, action);
    ASSERT_FALSE(refused) << action;
    EXPECT_EQ(refused.error(), "selected file has no unstaged changes");
  }
  EXPECT_EQ(repo.text("a.txt"), numbered("\n", true, {2}));
}

}  // namespace
}  // namespace quorvanta::working_tree
