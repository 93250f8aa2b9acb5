/*
 * Runs the create, delete and rename tag commands against a real repository and compares its whole
 * state before and after. The fixture makes two commits and an annotated tag, whose reference
 * holds a tag object and not a commit; several checks depend on that difference. Creating and
 * deleting are recorded, so undo and redo must give back exactly the earlier states, while a
 * rename is not recorded. Refused calls must leave the state as it was.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "branch_actions/branch_repository.hpp"

namespace quorvanta::branch_actions {
namespace {

using testing::BranchRepository;

class Tags : public ::testing::Test {
 protected:
  void SetUp() override {
    first = repo.commit("first", {{"a.txt", "1\n"}});
    second = repo.commit("second", {{"a.txt", "2\n"}});
    repo.git({"tag", "-a", "-m", "annotated", "annotated", first});
    // This is the id of the tag object, not of the commit it points to, so it differs from first.
    annotated = repo.id("refs/tags/annotated");
  }

  commands::Answer create(const std::string& tag, const std::string& target) {
    return repo.call("create_tag", {{"tag", tag}, {"target", target}});
  }
  // Prints one line per tag, sorted by name, with the id the reference itself holds. An annotated
  // tag therefore shows its tag object, which reveals whether an action replaced that object.
  std::string tags() { return repo.git({"for-each-ref", "--format=%(refname) %(objectname)", "refs/tags"}); }

  BranchRepository repo;
  std::string first, second, annotated;
};

TEST_F(Tags, CreateAtTheCommitARevisionNamesAndUndoRedo) {
  const auto before = repo.state();
  const auto from_expression = create("v1", "HEAD~1");
  ASSERT_TRUE(from_expression) << from_expression.error();
  EXPECT_EQ(repo.id("refs/tags/v1"), first);
  // The count includes the annotated tag from the fixture as well as the new v1.
  EXPECT_EQ((*from_expression)["tags"], 2);
  // The target is itself an annotated tag. It is followed to its commit, so v2 refers to that
  // commit directly and not to the tag object, as the object type below confirms.
  ASSERT_TRUE(create("v2", "annotated"));
  EXPECT_EQ(repo.id("refs/tags/v2"), first);
  EXPECT_EQ(repo.git({"cat-file", "-t", "v2"}), "commit\n");
  const auto after = repo.state();

  const auto undone = repo.undo();
  ASSERT_TRUE(undone) << undone.error();
  EXPECT_EQ((*undone)["message"], "Undid Create tag v2.");
  // Undo works backwards: v2 went first, and this second call removes v1. It takes both to reach
  // the state from before, and two redos to return.
  ASSERT_TRUE(repo.undo());
  EXPECT_EQ(repo.state(), before);
  ASSERT_TRUE(repo.redo());
  ASSERT_TRUE(repo.redo());
  EXPECT_EQ(repo.state(), after);
}

TEST_F(Tags, RefusalsCreateNothing) {
  repo.git({"tag", "taken", second});
  // The state is taken after the extra tag is made, so the comparison at the end covers the
  // refused calls alone.
  const auto before = repo.state();
  struct Case {
    std::string tag;
    std::string target;
    std::string error;
  };
  const std::vector<Case> cases = {
      // An existing name is refused before the target is resolved.
      {"taken", "absent", "tag `taken` already exists"},
      {"bad..name", "HEAD", "invalid tag name `bad..name`"},
      {"x.lock", "HEAD", "invalid tag name `x.lock`"},
      {"-x", "HEAD", "invalid tag name `-x`"},
      {"new", "absent", "Git failed: fatal: Needed a single revision"},
  };
  for (const auto& test : cases) {
    const auto refused = create(test.tag, test.target);
    ASSERT_FALSE(refused) << test.tag;
    EXPECT_EQ(refused.error(), test.error);
  }
  EXPECT_EQ(repo.state(), before);
}

TEST_F(Tags, DeleteAndUndoBringBackTheAnnotatedTagObject) {
  const auto missing = repo.call("delete_tag", {{"tag", "absent"}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "tag `absent` does not exist");

  const auto before = repo.state();
  ASSERT_TRUE(repo.call("delete_tag", {{"tag", "annotated"}}));
  EXPECT_EQ(tags(), "");
  const auto undone = repo.undo();
  ASSERT_TRUE(undone) << undone.error();
  EXPECT_EQ((*undone)["message"], "Undid Delete tag annotated.");
  // Undo must point the reference at the old tag object. A new tag on the same commit would lose
  // the message and have another id.
  EXPECT_EQ(repo.id("refs/tags/annotated"), annotated);
  EXPECT_EQ(repo.state(), before);
  ASSERT_TRUE(repo.redo());
  EXPECT_EQ(tags(), "");
}

TEST_F(Tags, RenameChecksAndMovesTheReferenceOnly) {
  repo.git({"tag", "taken", second});
  const auto before = repo.state();
  struct Case {
    std::string tag;
    std::string new_tag;
    Json expected;
    std::string error;
  };
  // The rows also fix the order of the checks: an invalid name is reported before an unchanged
  // one, and an unchanged name before a missing tag. A null expectation means that none is given.
  // In the fourth row the expected id is the commit behind the tag, but the reference holds the
  // tag object, so the tag counts as changed.
  const std::vector<Case> cases = {
      {"bad..name", "bad..name", nullptr, "invalid tag name `bad..name`"},
      {"absent", "absent", nullptr, "the new tag name is unchanged"},
      {"absent", "other", nullptr, "tag `absent` does not exist"},
      {"annotated", "other", first, "tag `annotated` changed; review the rename action again"},
      {"annotated", "taken", annotated, "tag `taken` already exists"},
      // A new name that `git tag` would read as an option.
      {"annotated", "-x", annotated, "invalid tag name `-x`"},
      {"annotated", "--exec=touch x", annotated, "invalid tag name `--exec=touch x`"},
  };
  for (const auto& test : cases) {
    const auto refused = repo.call(
        "rename_tag", {{"tag", test.tag}, {"newTag", test.new_tag}, {"expectedTarget", test.expected}});
    ASSERT_FALSE(refused) << test.tag << " -> " << test.new_tag;
    EXPECT_EQ(refused.error(), test.error);
  }
  EXPECT_EQ(repo.state(), before);

  // This frees the name and also leaves a recorded deletion, which the undo at the end of the test
  // has to find.
  ASSERT_TRUE(repo.call("delete_tag", {{"tag", "taken"}}));
  // Without an expected target the tag is renamed wherever it points.
  const auto renamed = repo.call("rename_tag", {{"tag", "annotated"}, {"newTag", "renamed"}});
  ASSERT_TRUE(renamed) << renamed.error();
  EXPECT_EQ(tags(), "refs/tags/renamed " + annotated + "\n");
  // The tag object still carries the name it was made with.
  EXPECT_NE(repo.git({"cat-file", "-p", "renamed"}).find("tag annotated\n"), std::string::npos);
  // The rename recorded nothing: undo reverses the deletion before it.
  const auto undone = repo.undo();
  ASSERT_TRUE(undone) << undone.error();
  EXPECT_EQ((*undone)["message"], "Undid Delete tag taken.");
  // Undoing the deletion brings back taken and leaves the renamed tag alone, so the unrecorded
  // rename does not get in the way of older entries.
  EXPECT_EQ(tags(), "refs/tags/renamed " + annotated + "\nrefs/tags/taken " + second + "\n");
}

}  // namespace
}  // namespace quorvanta::branch_actions
