/*
 * Tests how merge conflicts are resolved one choice at a time. make_conflicts leaves a repository
 * in a stopped merge, resolution builds the command's JSON arguments, and the tests then compare
 * the file's bytes, the returned view and the index. A successful choice rewrites or removes the
 * file in the working tree but leaves the path unmerged in the index. The last two tests also go
 * below the command, to the decoding of the choice argument and to the replacement of a block in
 * plain text.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "working_tree/conflict_choice.hpp"
#include "working_tree_repository.hpp"

namespace quorvanta::working_tree::conflict {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;
using Repository = testing::WorkingTreeRepository;
using Files = std::vector<std::pair<std::string, std::string>>;

// Six untouched lines keep the two changes apart, so Git writes two blocks.
constexpr std::string_view kMiddle = "2\n3\n4\n5\n6\n7\n";

// Only the second and the ninth line vary: two_sided("A", "B") gives 1, A, 2 to 7, B, 8.
std::string two_sided(std::string_view first, std::string_view second) {
  return "1\n" + std::string(first) + "\n" + std::string(kMiddle) + std::string(second) + "\n8\n";
}

// Merges "topic" into "main" so that every kind of conflict the resolver
// serves is left behind:
//   two.txt   two text blocks
//   latin.txt one block in ISO-8859-1 bytes
//   run.sh    one block in an executable file
//   gone.txt  deleted on topic, changed on main (stage 3 missing)
//   mod.txt   changed on topic, deleted on main (stage 2 missing)
//   clean.txt changed on main only, after the merge stopped
void make_conflicts(Repository& repo) {
  write_file(repo.path() / "run.sh", "echo base\n");
  // The bit has to be set before git add, since that is when Git records the file's mode.
  fs::permissions(repo.path() / "run.sh", fs::perms::owner_exec, fs::perm_options::add);
  repo.git({"add", "run.sh"});
  repo.commit("base", {{"two.txt", two_sided("A", "B")},
                       {"latin.txt", "caf\xe9\n"},
                       {"gone.txt", "g\n"},
                       {"mod.txt", "m\n"},
                       {"clean.txt", "c\n"}});
  repo.git({"checkout", "-q", "-b", "topic"});
  repo.git({"rm", "-q", "gone.txt"});
  // In UTF-8, 0xE9 cannot be followed by a space or newline, and 0xFE and 0xFF never occur.
  // Contents that passed through a lossy text conversion on their way back to disk would therefore
  // differ from these bytes.
  repo.commit("theirs", {{"two.txt", two_sided("A-theirs", "B-theirs")},
                         {"latin.txt", "caf\xe9 theirs\xfe\n"},
                         {"mod.txt", "m theirs\n"},
                         {"run.sh", "echo theirs\n"}});
  repo.git({"checkout", "-q", "main"});
  repo.git({"rm", "-q", "mod.txt"});
  repo.commit("ours", {{"two.txt", two_sided("A-ours", "B-ours")},
                       {"latin.txt", "caf\xe9 ours\xff\n"},
                       {"gone.txt", "g ours\n"},
                       {"run.sh", "echo ours\n"}});
  // Git exits with a failure when a merge conflicts, and the helper throws on that, so the catch
  // branch is the expected way out.
  try {
    repo.git({"merge", "-q", "topic"});
  } catch (const std::runtime_error&) {
    // Written only after the merge has stopped, so the file is modified but has no conflict stages
    // in the index.
    write_file(repo.path() / "clean.txt", "c changed\n");
    return;
  }
  // Reached only if the merge succeeded. Throwing here makes a broken setup fail at its cause and
  // not in some later expectation.
  throw std::runtime_error("the merge did not conflict");
}

// Leaves customContent out altogether when there is none, instead of sending null. Callers that
// want the file compared with an earlier view add expectedWorktree themselves.
Json resolution(const std::string& file_path, std::size_t index, std::string_view choice,
                std::optional<std::string> custom = std::nullopt) {
  Json arguments = {{"filePath", file_path}, {"conflictIndex", index}, {"choice", choice}};
  if (custom) arguments["customContent"] = *custom;
  return arguments;
}

// ls-files -u lists only entries in stages 1 to 3, so it prints nothing for a path that is merged
// or unknown.
bool unmerged(const Repository& repo, const std::string& path) {
  return !repo.git({"ls-files", "-u", "--", path}).empty();
}

TEST(ConflictResolution, ChoosesASideOfOneBlockAsBytes) {
  struct Case {
    std::string file;
    // Counts from zero over the blocks that are in the file at the time of the call.
    std::size_t index;
    std::string choice;
    bool both;  // custom text: the block's current side followed by its incoming side
    std::string expected;
  };
  // For two.txt, each expected text keeps the markers of the block that was not chosen: index 1
  // leaves the A block open, index 0 the B block. latin.txt has one block, so no markers remain.
  const std::vector<Case> cases = {
      {"two.txt", 1, "current", false,
       "1\n<<<<<<< HEAD\nA-ours\n=======\nA-theirs\n>>>>>>> topic\n" + std::string(kMiddle) +
           "B-ours\n8\n"},
      {"two.txt", 1, "incoming", false,
       "1\n<<<<<<< HEAD\nA-ours\n=======\nA-theirs\n>>>>>>> topic\n" + std::string(kMiddle) +
           "B-theirs\n8\n"},
      {"two.txt", 0, "custom", true,
       "1\nA-ours\nA-theirs\n" + std::string(kMiddle) +
           "<<<<<<< HEAD\nB-ours\n=======\nB-theirs\n>>>>>>> topic\n8\n"},
      {"latin.txt", 0, "current", false, "caf\xe9 ours\xff\n"},
      {"latin.txt", 0, "incoming", false, "caf\xe9 theirs\xfe\n"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.file + " " + test.choice);
    // A new repository for each case, because applying a choice uses up the block.
    Repository repo;
    make_conflicts(repo);
    const auto view =
        repo.call("query_conflict_resolution", {{"filePath", test.file}});
    ASSERT_TRUE(view) << view.error();
    auto arguments = resolution(test.file, test.index, test.choice);
    if (test.both) {
      // For block 0 this joins "A-ours\n" and "A-theirs\n", so both sides are kept, in that order.
      const auto& block = (*view)["conflicts"][test.index];
      arguments["customContent"] =
          block["current"].get<std::string>() + block["incoming"].get<std::string>();
    }
    // The view shows invalid bytes replaced; that text still matches the file.
    arguments["expectedWorktree"] = (*view)["worktree"];

    const auto answer = repo.call("apply_conflict_resolution", arguments);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(read_file(repo.path() / test.file), test.expected);
    EXPECT_EQ((*answer)["conflicts"].size(), (*view)["conflicts"].size() - 1);
    // The remaining blocks are numbered afresh: once block 0 is resolved, the former block 1 is
    // reported as 0. An index is therefore good only for the latest view.
    if (!(*answer)["conflicts"].empty()) {
      EXPECT_EQ((*answer)["conflicts"][0]["index"], 0);
    }
    // The conflict stages stay in the index even when the last block is gone; staging the file is
    // a separate step.
    EXPECT_TRUE(unmerged(repo, test.file));
    // Resolving changes the working tree only.
    EXPECT_FALSE(repo.undo());
  }
}

TEST(ConflictResolution, KeepsTheFileMode) {
  Repository repo;
  make_conflicts(repo);
  const auto answer = repo.call("apply_conflict_resolution", resolution("run.sh", 0, "incoming"));
  ASSERT_TRUE(answer) << answer.error();
  // Shows that the file really was rewritten; otherwise the mode check below could pass on an
  // untouched file.
  EXPECT_EQ(read_file(repo.path() / "run.sh"), "echo theirs\n");
  EXPECT_NE(fs::status(repo.path() / "run.sh").permissions() & fs::perms::owner_exec,
            fs::perms::none);
}

TEST(ConflictResolution, DeleteModifyKeepsOneSideOrRemovesTheFile) {
  struct Case {
    std::string file;
    std::string choice;
    std::optional<std::string> kept;  // the file afterwards; absent: removed
    std::string state;
  };
  // Choosing the side that deleted the file removes it, and the state becomes readyToStage.
  // Choosing the side that still has it writes that side's contents, and the state goes on
  // offering to keep or remove the file.
  const std::vector<Case> cases = {
      {"gone.txt", "current", "g ours\n", "chooseCurrentOrRemove"},
      {"gone.txt", "incoming", std::nullopt, "readyToStage"},
      {"mod.txt", "current", std::nullopt, "readyToStage"},
      {"mod.txt", "incoming", "m theirs\n", "chooseIncomingOrRemove"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.file + " " + test.choice);
    Repository repo;
    make_conflicts(repo);
    // What the working tree holds beforehand plays no part when a side is written.
    write_file(repo.path() / test.file, "edited\n");
    // Index 7 matches no block and is still accepted, as a delete/modify conflict has no marker
    // blocks to select from.
    const auto answer = repo.call("apply_conflict_resolution", resolution(test.file, 7, test.choice));
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ((*answer)["resolutionState"], test.state);
    if (test.kept) {
      EXPECT_EQ(read_file(repo.path() / test.file), *test.kept);
    } else {
      EXPECT_FALSE(fs::exists(repo.path() / test.file));
    }
    EXPECT_TRUE(unmerged(repo, test.file));
  }

  // One repository serves both refusals and the final removal, since each of these steps works on
  // a path of its own or expects nothing to be written.
  Repository repo;
  make_conflicts(repo);
  const std::vector<std::pair<std::string, std::string>> custom = {
      {"gone.txt", "this delete/modify conflict must keep the existing file or remove it"},
      {"mod.txt", "this modify/delete conflict must keep the incoming file or remove it"},
  };
  for (const auto& [file, text] : custom) {
    const auto answer = repo.call("apply_conflict_resolution", resolution(file, 0, "custom", "x\n"));
    ASSERT_FALSE(answer) << file;
    EXPECT_EQ(answer.error(), text);
  }
  // Removing a file that is already gone succeeds.
  fs::remove(repo.path() / "mod.txt");
  ASSERT_TRUE(repo.call("apply_conflict_resolution", resolution("mod.txt", 0, "current")));
}

TEST(ConflictResolution, RefusalsLeaveTheFileUntouched) {
  Repository repo;
  make_conflicts(repo);
  const auto text = read_file(repo.path() / "two.txt");
  auto stale = resolution("two.txt", 0, "current");
  // A single extra newline is enough to make the expected text differ from the file.
  stale["expectedWorktree"] = text + "\n";
  struct Case {
    Json arguments;
    std::string error;
  };
  // two.txt has blocks 0 and 1, so 2 is the first index out of range. A modified file without a
  // conflict and a file that does not exist get the same answer, while a path leading out of the
  // working tree is refused for its form.
  const std::vector<Case> cases = {
      {stale,
       "conflicted file changed outside the app; refresh the conflict view before "
       "applying a planned resolution"},
      {resolution("two.txt", 2, "current"), "selected conflict no longer exists"},
      {resolution("clean.txt", 0, "current"), "selected file is no longer conflicted"},
      {resolution("missing.txt", 0, "current"),
       "selected file is no longer conflicted"},
      {resolution("../two.txt", 0, "current"),
       "path is not a plain relative path inside the working tree: ../two.txt"},
  };
  for (const auto& test : cases) {
    const auto answer = repo.call("apply_conflict_resolution", test.arguments);
    ASSERT_FALSE(answer) << test.arguments.dump();
    EXPECT_EQ(answer.error(), test.error);
  }
  // Compared once after all the cases, so a write by any of the refused calls would show here.
  EXPECT_EQ(read_file(repo.path() / "two.txt"), text);
  EXPECT_EQ(read_file(repo.path() / "clean.txt"), "c changed\n");
}

TEST(ConflictResolution, ChoiceArgument) {
  struct Case {
    Json choice;
    std::optional<ConflictResolutionChoice> decoded;
    // Read only when decoding should fail; it stays empty in the rows that expect a choice.
    std::string error;
  };
  // A choice may be a bare name or an object whose single key is the name, here with null as its
  // value. Objects with no key or with two keys get the same error.
  const std::vector<Case> cases = {
      {"incoming", ConflictResolutionChoice::Incoming, ""},
      {{{"custom", nullptr}}, ConflictResolutionChoice::Custom, ""},
      {"both", std::nullopt,
       "unknown variant `both`, expected one of `current`, `incoming`, `custom`"},
      {Json::object(), std::nullopt, "invalid value: map, expected map with a single key"},
      {{{"current", nullptr}, {"incoming", nullptr}}, std::nullopt,
       "invalid value: map, expected map with a single key"},
      {3, std::nullopt, "invalid type: integer `3`, expected string or map"},
  };
  for (const auto& test : cases) {
    const auto decoded = conflict_resolution_choice_from_json(test.choice);
    if (test.decoded) {
      ASSERT_TRUE(decoded) << test.choice.dump();
      EXPECT_EQ(*decoded, *test.decoded);
    } else {
      ASSERT_FALSE(decoded) << test.choice.dump();
      EXPECT_EQ(decoded.error(), test.error);
    }
  }
  Repository repo;
  make_conflicts(repo);
  // The file and the index are valid, so only the choice can be refused. The command's error also
  // names the argument, which is why the checks look for parts of the text and not for an exact
  // match.
  const auto answer = repo.call("apply_conflict_resolution", resolution("two.txt", 0, "both"));
  ASSERT_FALSE(answer);
  EXPECT_NE(answer.error().find("`choice`"), std::string::npos) << answer.error();
  EXPECT_NE(answer.error().find("unknown variant `both`"), std::string::npos) << answer.error();
}

// Works on plain strings without a repository. The three inputs cover CRLF line endings, a block
// that ends the file and a block whose current side is empty.
TEST(ReplaceConflictBlock, KeepsEveryOtherByte) {
  const std::string crlf = "x\r\n<<<<<<< a\r\nmine\r\n=======\r\ntheirs\r\n>>>>>>> b\r\ny\r\n";
  const std::string at_end = "x\n<<<<<<< a\nmine\n=======\ntheirs\n>>>>>>> b\n";
  const std::string empty_side = "x\n<<<<<<< a\n=======\ntheirs\n>>>>>>> b\ny\n";
  using enum ConflictResolutionChoice;
  struct Case {
    std::string text;
    ConflictResolutionChoice choice;
    std::optional<std::string> custom;
    std::string expected;
  };
  // Custom text without a final newline gets a plain "\n" when more lines follow, even in a CRLF
  // file, so "new" does not run into "y". At the end of the file nothing is added: "x\nnew".
  // Missing custom text counts as empty, and an empty side leaves no blank line behind.
  const std::vector<Case> cases = {
      {crlf, Incoming, std::nullopt, "x\r\ntheirs\r\ny\r\n"},
      {crlf, Custom, "new", "x\r\nnew\ny\r\n"},
      {at_end, Custom, "new", "x\nnew"},
      {at_end, Custom, std::nullopt, "x\n"},
      {empty_side, Current, std::nullopt, "x\ny\n"},
  };
  for (const auto& test : cases) {
    const auto replaced = replace_conflict_block(test.text, 0, test.choice, test.custom);
    ASSERT_TRUE(replaced) << test.text;
    EXPECT_EQ(*replaced, test.expected) << test.text;
  }
}

}  // namespace
}  // namespace quorvanta::working_tree::conflict
