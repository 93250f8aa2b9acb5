/*
 * Makes Git stop on real merge conflicts and checks what the query_conflict_resolution command
 * answers: the three stages, the working-tree text, the labels, the parsed blocks and a state that
 * says how the path can be resolved. Most tests go through make_conflict, which leaves "main"
 * checked out with "topic" half merged, and then read the file through the command. The last test
 * calls conflict_resolution_state directly with made-up entries, to pin the order in which its
 * rules apply.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "working_tree/conflict_resolution.hpp"
#include "working_tree_repository.hpp"

namespace quorvanta::working_tree::conflict {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::write_file;
using Side = std::optional<std::string>;

// Both reasons are compared word for word with the payload, so a change of wording has to be made
// here too.
constexpr std::string_view kManualReason =
    "This conflict has no text markers for the inline resolver. Choose, remove, or edit the path "
    "outside the inline conflict view, then stage it.";
constexpr std::string_view kBinaryReason =
    "Binary conflicts must be resolved with an external merge tool or by choosing one side with "
    "Git.";

void merge_stopping_on_conflict(testing::WorkingTreeRepository& repo,
                                const std::string& revision) {
  try {
    repo.git({"merge", "-q", revision});
  } catch (const std::runtime_error&) {
    // Git exits with an error on a conflict, which repo.git reports by throwing.
    return;  // the conflict stops the merge
  }
  // Thrown outside the try block, since the catch above would otherwise swallow it. A merge that
  // succeeds thus fails the setup instead of leaving a test to read a tree without a conflict.
  throw std::runtime_error("the merge did not conflict");
}

// Commits `base` as `file`, `theirs` on the branch "topic" and `ours` on
// "main" (no value deletes the file on that side), then merges "topic" into
// "main", which stops on the conflict.
void make_conflict(testing::WorkingTreeRepository& repo, const Side& base, const Side& ours,
                   const Side& theirs, const std::string& file = "c.txt") {
  auto change = [&](const Side& content, std::string_view message) {
    // Commits on whichever branch is checked out, so the checkouts below decide which side gets
    // the content.
    if (content) {
      repo.commit(message, {{file, *content}});
    } else {
      repo.git({"rm", "-q", file});
      repo.git({"commit", "-q", "-m", std::string(message)});
    }
  };
  // The second file stays untouched by both sides; PathsThatAreNotConflicted edits it later.
  if (base) repo.commit("base", {{file, *base}, {"other.txt", "o\n"}});
  // The branch has to be made before "ours" is committed. Both sides then start from the base and
  // diverge, where a later branch would already contain "ours" and leave nothing to conflict.
  repo.git({"branch", "topic"});
  change(ours, "ours");
  repo.git({"checkout", "-q", "topic"});
  change(theirs, "theirs");
  // Back on "main", so its content becomes the current side and that of "topic" the incoming one.
  repo.git({"checkout", "-q", "main"});
  merge_stopping_on_conflict(repo, "topic");
}

commands::Answer read_conflict(testing::WorkingTreeRepository& repo,
                               const std::string& file = "c.txt") {
  return repo.call("query_conflict_resolution", {{"filePath", file}});
}

Json read_conflict_ok(testing::WorkingTreeRepository& repo, const std::string& file = "c.txt") {
  auto answer = read_conflict(repo, file);
  // An EXPECT, because the fatal ASSERT macros cannot be used in a function that returns a value.
  // After a failure the caller gets a null Json and the test goes on.
  EXPECT_TRUE(answer) << answer.error();
  return answer ? *answer : Json();
}

// GoogleTest builds a new fixture object for each test, so each one starts with its own repository
// and no merge in progress.
class ConflictReading : public ::testing::Test {
 protected:
  void conflict(const Side& base, const Side& ours, const Side& theirs) {
    make_conflict(repo, base, ours, theirs);
  }
  commands::Answer read(const std::string& file = "c.txt") { return read_conflict(repo, file); }
  Json read_ok(const std::string& file = "c.txt") { return read_conflict_ok(repo, file); }

  testing::WorkingTreeRepository repo;
};

TEST_F(ConflictReading, TextConflictAnswersBlocksStagesAndLabels) {
  conflict("top\nmiddle\nend\n", "top\nours 1\nours 2\nend\n", "top\ntheirs\nend\n");
  const auto worktree = "top\n<<<<<<< HEAD\nours 1\nours 2\n=======\ntheirs\n>>>>>>> topic\nend\n";
  const Json expected{
      {"contractVersion", 1},
      {"path", "c.txt"},
      {"resolutionState", "inline"},
      {"resolutionReason", nullptr},
      {"currentLabel", "main"},
      {"incomingLabel", "topic"},
      {"base", "top\nmiddle\nend\n"},
      {"current", "top\nours 1\nours 2\nend\n"},
      {"incoming", "top\ntheirs\nend\n"},
      {"worktree", worktree},
      {"conflicts",
       Json::array({{{"index", 0},
                     {"startLine", 2},
                     {"endLine", 7},
                     {"currentLabel", "main"},
                     {"baseLabel", nullptr},
                     {"incomingLabel", "topic"},
                     {"current", "ours 1\nours 2\n"},
                     {"base", nullptr},
                     {"incoming", "theirs\n"}}})}};
  EXPECT_EQ(read_ok(), expected);
}

TEST_F(ConflictReading, Diff3StyleDetachedHeadAndAbbreviatedNames) {
  // Set before the merge, because Git writes the markers while merging. The diff3 style adds the
  // ||||||| section that the base checks need.
  repo.git({"config", "merge.conflictStyle", "diff3"});
  repo.commit("base", {{"c.txt", "base\n"}});
  // Keeps a reference on the base commit. Git labels the ||||||| line with an abbreviated object
  // name here, and this branch is what lets it read as "base-point".
  repo.git({"branch", "base-point"});
  repo.git({"checkout", "-q", "-b", "topic"});
  const auto theirs = repo.commit("theirs", {{"c.txt", "theirs\n"}});
  repo.git({"checkout", "-q", "main"});
  const auto ours = repo.commit("ours", {{"c.txt", "ours\n"}});
  // With HEAD detached there is no branch name to show, so the current label becomes "detached "
  // and the first seven digits of the commit.
  repo.git({"checkout", "-q", "--detach"});
  // Has to follow the checkout of "main", as Git refuses to delete the branch it is on. The
  // capital -D is needed because "topic" is not merged.
  repo.git({"branch", "-q", "-D", "topic"});
  // Merged by an abbreviated object name that only MERGE_HEAD carries.
  merge_stopping_on_conflict(repo, theirs.substr(0, 9));

  const auto payload = read_ok();
  ASSERT_EQ(payload["conflicts"].size(), 1u);
  const auto& found = payload["conflicts"][0];
  EXPECT_EQ(found["currentLabel"], "detached " + ours.substr(0, 7));
  EXPECT_EQ(found["baseLabel"], "base-point");
  EXPECT_EQ(found["base"], "base\n");
  EXPECT_EQ(found["incomingLabel"], "incoming");
  EXPECT_EQ(payload["currentLabel"], found["currentLabel"]);
  EXPECT_EQ(payload["incomingLabel"], "incoming");
  EXPECT_EQ(payload["resolutionState"], "inline");
}

TEST_F(ConflictReading, CarriageReturnsAndInvalidUtf8) {
  // The byte FF cannot occur in UTF-8. The answer is JSON text, so the byte is expected back as
  // the replacement character, EF BF BD, in the block, the stage and the working-tree text alike.
  conflict("a\r\nb\r\n", "a\r\nours \xff\r\n", "a\r\ntheirs\r\n");
  const auto payload = read_ok();
  ASSERT_EQ(payload["conflicts"].size(), 1u);
  const auto& found = payload["conflicts"][0];
  EXPECT_EQ(found["current"], "ours \xef\xbf\xbd\r\n");
  EXPECT_EQ(found["incoming"], "theirs\r\n");
  // The carriage returns stay in the content above but must not end up in the labels.
  EXPECT_EQ(found["currentLabel"], "main");
  EXPECT_EQ(found["incomingLabel"], "topic");
  EXPECT_EQ(payload["current"], "a\r\nours \xef\xbf\xbd\r\n");
  EXPECT_NE(payload["worktree"].get<std::string>().find("ours \xef\xbf\xbd\r\n"),
            std::string::npos);
}

// How each kind of conflicted (or no longer conflicted) path can be resolved.
TEST(ConflictReadingStates, FromRealMerges) {
  struct Row {
    std::string name;
    // No value means that this side deleted the file.
    Side base, ours, theirs;
    // Applied to the working-tree file after the merge stopped.
    std::optional<std::string> rewrite;
    bool remove = false;
    std::string state;
    Json reason;
  };
  // The s suffix keeps the NUL bytes: as plain C strings, "b\0\1" would end after the "b". In the
  // last row the markers are complete, yet the NUL byte behind them makes the file binary and its
  // blocks are not reported.
  const std::vector<Row> rows{
      {"markers already removed", "b\n", "o\n", "t\n", "resolved\n", false, "readyToStage",
       nullptr},
      {"incoming side deleted the file", "b\n", "o\n", std::nullopt, std::nullopt, false,
       "chooseCurrentOrRemove", nullptr},
      {"current side deleted the file", "b\n", std::nullopt, "t\n", std::nullopt, false,
       "chooseIncomingOrRemove", nullptr},
      {"file removed from the working tree", "b\n", "o\n", std::nullopt, std::nullopt, true,
       "readyToStage", nullptr},
      {"binary file", "b\0\1"s, "o\0\1"s, "t\0\1"s, std::nullopt, false, "external",
       std::string(kBinaryReason)},
      {"markers in a file with a NUL byte", "b\n", "o\n", "t\n",
       "<<<<<<< a\nx\n=======\ny\n>>>>>>> b\n\0"s, false, "external", std::string(kBinaryReason)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row needs a repository of its own, since the previous row's merge is still unfinished.
    testing::WorkingTreeRepository repo;
    make_conflict(repo, row.base, row.ours, row.theirs);
    if (row.rewrite) write_file(repo.path() / "c.txt", *row.rewrite);
    if (row.remove) fs::remove(repo.path() / "c.txt");
    const auto payload = read_conflict_ok(repo);
    EXPECT_EQ(payload["resolutionState"], row.state);
    EXPECT_EQ(payload["resolutionReason"], row.reason);
    EXPECT_EQ(payload["currentLabel"], "main");
    // The incoming name is expected to come from a marker. None of these rows yields a block, so
    // the general label appears, while the current label is still the branch name.
    EXPECT_EQ(payload["incomingLabel"], "Incoming branch");
    EXPECT_EQ(payload["conflicts"], Json::array());
    // A deleted side has to be null, which keeps it distinct from a file that is empty on that
    // side.
    EXPECT_EQ(payload["current"].is_null(), !row.ours.has_value());
    EXPECT_EQ(payload["incoming"].is_null(), !row.theirs.has_value());
    // Binary content is left out as an empty string, not as null.
    if (row.state == "external") {
      EXPECT_EQ(payload["worktree"], "");
    }
  }
}

TEST_F(ConflictReading, PathsThatAreNotConflicted) {
  conflict("b\n", "o\n", "t\n");
  write_file(repo.path() / "other.txt", "changed\n");
  // A modified path is read like any other; it has no stages to choose from.
  const auto modified = read_ok("other.txt");
  EXPECT_EQ(modified["resolutionState"], "manual");
  EXPECT_EQ(modified["resolutionReason"], kManualReason);
  EXPECT_EQ(modified["worktree"], "changed\n");
  EXPECT_EQ(modified["base"], nullptr);

  // This path is not in the repository at all, so there is no change to select. The error differs
  // from the answer for other.txt, which is changed but has no stages.
  const auto unknown = read("unchanged.txt");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "selected file is no longer conflicted");

  // A directory in place of the conflicted file cannot be read.
  fs::remove(repo.path() / "c.txt");
  // The old file is removed first because a directory cannot take its name while it exists. The
  // index still holds the conflict stages, so the request gets as far as reading the path.
  write_file(repo.path() / "c.txt" / "inside", "x\n");
  const auto directory = read();
  ASSERT_FALSE(directory);
  EXPECT_EQ(directory.error(), "Is a directory (os error 21)");
}

TEST_F(ConflictReading, BareRepositoryIsRefused) {
  const auto bare = repo.root().path() / "bare.git";
  repo.git({"init", "-q", "--bare", bare.string()});
  // A separate app, so that the path of the bare repository can be passed in place of the
  // fixture's own.
  testing::TestApp app;
  const auto answer =
      app.call("query_conflict_resolution", {{"path", bare.string()}, {"filePath", "c.txt"}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "bare repositories do not have a working tree");
}

// Rules that real merges cannot reach one by one: a submodule comes first, a
// stage with a NUL byte next, then blocks, then the stages present.
TEST(ConflictResolutionState, RuleOrder) {
  status::WorkingTreeEntry plain;
  plain.path = "c.txt";
  plain.conflicted = true;
  auto submodule = plain;
  submodule.submodule = true;
  const Side text = "x\n";
  const Side nul = "x\0"s;
  struct Row {
    std::string name;
    status::WorkingTreeEntry entry;
    std::size_t blocks;
    Side base, current, incoming;
    bool exists;
    std::string expected;
  };
  // Each row meets several conditions at once, and the expected state shows which one wins. The
  // first has a block, which alone would mean "inline", but the submodule rule comes earlier. The
  // third has blocks and neither stages nor a file, and is still "inline".
  const std::vector<Row> rows{
      {"submodule with blocks", submodule, 1, text, text, text, true, "external"},
      {"stage with a NUL byte", plain, 1, nul, text, text, true, "external"},
      {"blocks, no stages", plain, 2, std::nullopt, std::nullopt, std::nullopt, false, "inline"},
      {"only the base stage", plain, 0, text, std::nullopt, std::nullopt, true, "readyToStage"},
      {"no file, one side", plain, 0, std::nullopt, text, std::nullopt, false, "readyToStage"},
      {"no stage at all", plain, 0, std::nullopt, std::nullopt, std::nullopt, true, "manual"},
  };
  for (const auto& row : rows) {
    const auto [state, reason] = conflict_resolution_state(row.entry, false, row.blocks, row.base,
                                                           row.current, row.incoming, row.exists);
    // Goes through the payload to compare the state by the name it has in JSON.
    ConflictResolutionPayload payload;
    payload.resolution_state = state;
    EXPECT_EQ(Json(payload)["resolutionState"], row.expected) << row.name;
    // Just two states carry a reason; for the others the interface gets none.
    EXPECT_EQ(reason.has_value(), row.expected == "external" || row.expected == "manual")
        << row.name;
  }
  // A submodule has its own text, different from the one for binary files.
  EXPECT_EQ(conflict_resolution_state(submodule, false, 0, text, text, text, true).second,
            "Submodule conflicts must be resolved with Git or an external merge tool.");
}

}  // namespace
}  // namespace quorvanta::working_tree::conflict
