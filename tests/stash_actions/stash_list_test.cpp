/*
 * Checks the stash list and the guards around naming a stash: order and keys of the entries, the
 * base commit to draw after a rebase, and the refusal of stale or malformed references. Most tests
 * build history with plain Git and then read it through list_stashes or query_stash_details.
 * Indexes count from the newest stash, so every new stash moves the older ones up by one, and that
 * is why a reference travels together with the commit it is expected to name.
 */
#include <gtest/gtest.h>

#include "stash_actions/stash_repository.hpp"

namespace quorvanta::testing {
namespace {

class StashList : public ::testing::Test {
 protected:
  void SetUp() override { base_ = repo.commit("base", {{"a.txt", "1\n"}}); }

  Json list() { return repo.answer("list_stashes"); }

  StashRepository repo;
  std::string base_;
};

TEST_F(StashList, ListsNewestFirstWithEveryKey) {
  // No stashes is a normal state, answered with an empty array and not with an error or null.
  EXPECT_EQ(list(), Json::array());

  const auto older = repo.stash("a.txt", "2\n", "first");
  // The message contains the 0x1f character that also separates the fields of a list line, so it
  // must come through whole.
  const auto newer = repo.stash("new.txt", "x\n",
                                "with\x1f"
                                "separator");
  const auto stashes = list();
  ASSERT_EQ(stashes.size(), 2u);
  EXPECT_EQ(stashes[0].dump(), Json({{"reference", "stash@{0}"},
                                     {"commit", newer},
                                     {"baseCommit", base_},
                                     {"graphBaseCommit", nullptr},
                                     {"message",
                                      "On main: with\x1f"
                                      "separator"},
                                     {"createdAt", 1704110400}})
                                   .dump());
  EXPECT_EQ(stashes[1]["reference"], "stash@{1}");
  EXPECT_EQ(stashes[1]["commit"], older);
  EXPECT_EQ(stashes[1]["message"], "On main: first");
}

TEST_F(StashList, AWarningOnSuccessIsNotData) {
  // Git warns "refname 'stash' is ambiguous." when a branch is named "stash".
  repo.git({"branch", "stash"});
  const auto commit = repo.stash("a.txt", "2\n", "kept");
  const auto stashes = list();
  ASSERT_EQ(stashes.size(), 1u);
  EXPECT_EQ(stashes[0]["commit"], commit);

  // Looking up a single stash has to get past the same warning as listing them.
  const auto details =
      repo.answer("query_stash_details",
                  {{"reference", "stash@{0}"}, {"expectedCommit", commit}, {"generation", 1}});
  EXPECT_EQ(details["commit"]["id"], commit);
}

TEST_F(StashList, AStashBaseRewrittenByARebaseGetsTheNewTip) {
  repo.git({"branch", "upstream"});
  // The stash below is based on this commit, which exists only on main and is therefore rewritten
  // by the rebase.
  const auto own = repo.commit("own", {{"c.txt", "1\n"}});
  repo.stash("a.txt", "2\n", "before the rebase");
  repo.git({"checkout", "-q", "upstream"});
  repo.commit("upstream", {{"b.txt", "1\n"}});
  repo.git({"checkout", "-q", "main"});
  repo.git({"rebase", "-q", "upstream"});
  const auto rebased = repo.id("HEAD");
  // If the rebase had kept the commit's id, old and new base would be equal and the checks below
  // would prove nothing.
  ASSERT_NE(rebased, own);

  auto stashes = list();
  // baseCommit remains the stash's real parent, now left behind by main; graphBaseCommit gives the
  // commit that took its place.
  EXPECT_EQ(stashes[0]["baseCommit"], own);
  EXPECT_EQ(stashes[0]["graphBaseCommit"], rebased);

  // With HEAD on no branch the replacement is no longer offered, although the commits and the
  // stash are unchanged.
  repo.git({"checkout", "-q", "--detach"});
  stashes = list();
  EXPECT_EQ(stashes[0]["graphBaseCommit"], nullptr);
}

TEST_F(StashList, TheReferenceMustStillNameTheShownCommit) {
  const auto older = repo.stash("a.txt", "2\n", "older");
  repo.stash("a.txt", "3\n", "newer");
  const auto details = [&](std::string reference, std::string commit) {
    return repo.error("query_stash_details",
                      {{"reference", reference}, {"expectedCommit", commit}, {"generation", 1}});
  };
  // The second stash pushed "older" from index 0 to index 1, so index 0 now names another commit.
  EXPECT_EQ(details("stash@{0}", older), "stash list changed; review the action again");
  // Index 1 is the right stash, but a shortened id is still a mismatch: the commit must be given
  // in full.
  EXPECT_EQ(details("stash@{1}", older.substr(0, 12)),
            "stash list changed; review the action again");
  EXPECT_EQ(details("refs/stash@{1}", older), "invalid stash reference");
  EXPECT_EQ(details("stash@{", older), "invalid stash reference");
  // The form check passes; Git itself refuses the empty selector.
  const auto empty = details("stash@{}", older);
  EXPECT_TRUE(empty.starts_with("Git failed: ")) << empty;
  EXPECT_NE(empty, "stash list changed; review the action again");
}

TEST_F(StashList, BareRepositoriesHaveNoStashes) {
  TempDirectory bare;
  repo.git({"clone", "-q", "--bare", repo.path().string(), (bare / "bare.git").string()});
  // A separate app is called directly because repo.call() would overwrite the path with that of
  // the fixture's own repository.
  TestApp app;
  EXPECT_EQ(app.call("list_stashes", {{"path", (bare / "bare.git").string()}}),
            std::unexpected(std::string("bare repositories do not have stashes")));
  EXPECT_EQ(app.call("create_stash", {{"path", (bare / "bare.git").string()}, {"message", "m"}}),
            std::unexpected(std::string("bare repositories do not have stashes")));
}

}  // namespace
}  // namespace quorvanta::testing
