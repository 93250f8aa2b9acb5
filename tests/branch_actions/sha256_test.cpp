// Tags, the version-tag shorthand and the upstream reset in a repository whose
// object ids have 64 hexadecimal digits.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "branch_actions/branch_repository.hpp"

namespace quorvanta::branch_actions {
namespace {

using testing::BranchRepository;

TEST(BranchActionsSha256, TagsShorthandAndUpstreamResetTakeLongIds) {
  BranchRepository repo;
  // A repository's object format is fixed when it is created, so the fixture's .git is removed and
  // made anew with sha256. Both commits must come after this step, or they would be lost with the
  // old directory.
  std::filesystem::remove_all(repo.path() / ".git");
  repo.git({"init", "-q", "--object-format=sha256", "-b", "main"});
  const auto first = repo.commit("first", {{"a.txt", "1\n"}});
  const auto second = repo.commit("feat: second", {{"a.txt", "2\n"}});
  ASSERT_EQ(first.size(), 64U);

  const auto created = repo.call("create_tag", {{"tag", "v1.0.0"}, {"target", "HEAD~1"}});
  ASSERT_TRUE(created) << created.error();
  EXPECT_EQ(repo.id("refs/tags/v1.0.0"), first);
  // The target is passed as a full 64-digit id. The base is v1.0.0 on the first commit, and the
  // one commit after it is a feat, so the minor number rises: 1.0.0 becomes 1.1.0.
  const auto shorthand =
      repo.call("resolve_tag_shorthand", {{"input", "v~next"}, {"target", second}});
  ASSERT_TRUE(shorthand) << shorthand.error();
  EXPECT_EQ((*shorthand)["resolved"], "v1.1.0");

  const auto origin = repo.root().path() / "sha256-origin.git";
  repo.git({"init", "-q", "--bare", "--object-format=sha256", origin.string()});
  repo.git({"remote", "add", "origin", origin.string()});
  repo.git({"push", "-q", "origin", "main"});
  repo.git({"fetch", "-q", "origin"});
  // topic starts one commit behind origin/main and is checked out nowhere, so the reset only has
  // to move its reference, and undo can put it back at the first id.
  repo.git({"branch", "topic", first});

  const auto reviewed = repo.call("plan_branch_upstream_reset",
                                  {{"branch", "topic"}, {"upstream", "origin/main"}});
  ASSERT_TRUE(reviewed) << reviewed.error();
  EXPECT_EQ((*reviewed)["head"], first);
  EXPECT_EQ((*reviewed)["target"], second);
  const auto reset = repo.call("execute_branch_upstream_reset", {{"plan", *reviewed}});
  ASSERT_TRUE(reset) << reset.error();
  EXPECT_EQ(repo.id("refs/heads/topic"), second);
  const auto undone = repo.undo();
  ASSERT_TRUE(undone) << undone.error();
  EXPECT_EQ(repo.id("refs/heads/topic"), first);
}

}  // namespace
}  // namespace quorvanta::branch_actions
