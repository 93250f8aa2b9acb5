/*
 * Checks that a reference listing kept from an earlier call is reused while nothing has changed
 * and gives way once something has. Each test builds a repository, takes a listing, changes the
 * repository with Git from outside the program and lists again, comparing the result with a
 * listing collected by path. Counting Git runs shows whether an answer came from what was kept.
 * Every listing may leave a refresh of the remotes' tags running, so the tests wait for it before
 * they take a count or rely on the remote names.
 */
#include <gtest/gtest.h>

#include <functional>

#include "references/collect_references.hpp"
#include "references/listing_cache.hpp"
#include "references/library_references.hpp"
#include "remote_tag_waiting.hpp"
#include "repository/inspection.hpp"
#include "repository/kept_references.hpp"
#include "support/counted_git.hpp"
#include "support/git_fixture.hpp"
#include "support/scoped_environment.hpp"

namespace quorvanta::references {
namespace {

using testing::GitFixture;

// Opens the repository anew on each call and lists from that summary, which is the route a kept
// listing can answer. Failures throw, so callers can compare the Json directly.
Json listing_of(const GitFixture& repo) {
  const auto summary = repository::open_repository(repo.path());
  if (!summary) throw std::runtime_error(summary.error().message());
  const auto listed = collect_references_of(*summary);
  if (!listed) throw std::runtime_error(listed.error().message());
  return Json(*listed);
}

// Collects by path without opening a summary first; the tests use it as the yardstick for the
// other route.
Json fresh_listing_of(const GitFixture& repo) {
  const auto listed = collect_references(repo.path());
  if (!listed) throw std::runtime_error(listed.error().message());
  return Json(*listed);
}

struct ListingChange {
  std::string name;
  // Must alter something the listing shows, since the first test expects the listing after it to
  // differ.
  std::function<void(GitFixture&)> change;
};

void PrintTo(const ListingChange& c, std::ostream* out) { *out << c.name; }

// Both parameterised tests share this fixture, so a change added to the list below runs in each of
// them.
class ReferenceListingCache : public ::testing::TestWithParam<ListingChange> {};

// A kept listing answers while nothing changed, and never hides a change
// made by Git outside the program.
TEST_P(ReferenceListingCache, ReusesAnUnchangedListingAndSeesEveryChange) {
  GitFixture repo;
  const auto base = repo.commit("base", {{"a.txt", "1\n"}});
  repo.commit("second", {{"a.txt", "2\n"}});
  repo.git({"branch", "topic", base});
  // update-ref creates the remote-tracking branch directly, so no remote has to exist or be
  // fetched.
  repo.git({"update-ref", "refs/remotes/origin/main", base});
  repo.git({"config", "branch.main.remote", "origin"});
  repo.git({"config", "branch.main.merge", "refs/heads/main"});
  repo.git({"tag", "v1", base});
  testing::CountedGit git(repo.root() / "bin");
  testing::settle(repo.root().path());

  const auto kept = listing_of(repo);
  ASSERT_TRUE(testing::wait_for_remote_tag_refresh(repo.path()));
  // Taken after the refresh has ended, because Git runs made by the refresh would otherwise be
  // counted against the second listing.
  const auto runs_when_kept = git.runs();
  EXPECT_EQ(listing_of(repo), kept);
  EXPECT_EQ(git.runs(), runs_when_kept) << "an unchanged listing is answered without Git";

  GetParam().change(repo);
  const auto after = listing_of(repo);
  // The first check shows that the kept listing was dropped, the second that its replacement is
  // right and not merely different.
  EXPECT_NE(after, kept);
  EXPECT_EQ(after, fresh_listing_of(repo));
}

// The listing after an opening reads the references the opening kept; a
// change made between the two is never hidden behind them.
TEST_P(ReferenceListingCache, TheOpeningsReadNeverHidesALaterChange) {
  testing::ScopedEnvironment environment;
  // Clears the settings that choose the Git program and the read backend, so the defaults apply.
  environment.unset_git_variables().unset("QUORVANTA_GIT").unset("QUORVANTA_READ_BACKEND");
  GitFixture repo;
  const auto base = repo.commit("base", {{"a.txt", "1\n"}});
  repo.commit("second", {{"a.txt", "2\n"}});
  repo.git({"branch", "topic", base});
  repo.git({"update-ref", "refs/remotes/origin/main", base});
  // main follows the local branch topic, so moving topic changes main's counts as well: one ahead
  // while topic is at base, none once topic is at HEAD.
  repo.git({"branch", "-q", "-u", "topic", "main"});
  repo.git({"tag", "v1", base});
  testing::settle(repo.root().path());

  const auto summary = repository::open_repository(repo.path());
  ASSERT_TRUE(summary) << summary.error().message();
  // Without this check the test could pass simply because the opening had kept nothing.
  ASSERT_NE(repository::kept_references::reuse(summary->git_common_directory), nullptr);
  GetParam().change(repo);
  const auto listed = library::collect(repo.path());
  ASSERT_TRUE(listed) << listed.error().message();
  testing::ScopedEnvironment command_line;
  // Set only after the library has listed, so the expected value comes from the command line and
  // the two readers check each other.
  command_line.set("QUORVANTA_READ_BACKEND", "cli");
  EXPECT_EQ(Json(*listed), fresh_listing_of(repo));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ReferenceListingCache,
    ::testing::Values(
        ListingChange{"NewBranch", [](GitFixture& repo) { repo.git({"branch", "made-outside"}); }},
        ListingChange{"BranchMove",
                      [](GitFixture& repo) { repo.git({"update-ref", "refs/heads/topic", "HEAD"}); }},
        ListingChange{"RemoteBranchMove",
                      [](GitFixture& repo) { repo.git({"update-ref", "refs/remotes/origin/main", "HEAD"}); }},
        ListingChange{"UpstreamConfig",
                      [](GitFixture& repo) { repo.git({"config", "branch.topic.remote", "."}),
                                             repo.git({"config", "branch.topic.merge", "refs/heads/main"}); }},
        ListingChange{"NewTag", [](GitFixture& repo) { repo.git({"tag", "-a", "-m", "m", "v2"}); }},
        ListingChange{"PackedTagDeleted",
                      [](GitFixture& repo) {
                        // Packing first leaves v1 in packed-refs alone, so the deletion shows up
                        // as a rewrite of that file and not as a loose file disappearing.
                        repo.git({"pack-refs", "--all"});
                        repo.git({"tag", "-d", "v1"});
                      }}),
    [](const auto& info) { return info.param.name; });

// References no listing shows do not cost a kept listing (nor the kept
// summary) a new read; one that a shown name could be read as does.
TEST(ReferenceListingCacheOutsideShownNamespaces, KeepsTheListingUnlessAShownNameMeetsOne) {
  testing::ScopedEnvironment command_line;
  command_line.set("QUORVANTA_READ_BACKEND", "cli");
  GitFixture repo;
  repo.commit("base", {{"a.txt", "1\n"}});
  repo.git({"tag", "v1"});
  // Made before the first listing, so the later updates cover both a new number and a second name
  // beside an existing one.
  repo.git({"update-ref", "refs/pull/1/head", "HEAD"});
  testing::CountedGit git(repo.root() / "bin");
  testing::settle(repo.root().path());

  const auto kept = listing_of(repo);
  ASSERT_TRUE(testing::wait_for_remote_tag_refresh(repo.path()));
  const auto runs_when_kept = git.runs();
  repo.git({"update-ref", "refs/pull/2/head", "HEAD"});
  repo.git({"update-ref", "refs/pull/1/merge", "HEAD"});
  EXPECT_EQ(listing_of(repo), kept);
  // The two update-ref calls above do not count: git.runs() leaves out the fixture's own commands.
  EXPECT_EQ(git.runs(), runs_when_kept) << "references nobody sees changed nothing shown";

  // Git lists the branch pull/7/head as "heads/pull/7/head" once
  // refs/pull/7/head exists.
  repo.git({"branch", "pull/7/head"});
  testing::settle(repo.root().path());
  const auto with_branch = listing_of(repo);
  ASSERT_TRUE(testing::wait_for_remote_tag_refresh(repo.path()));
  // Shows that the listing with the new branch is stable, so the difference found below can only
  // come from the next update-ref.
  EXPECT_EQ(listing_of(repo), with_branch);
  // The branch itself does not move. Its short name becomes ambiguous because Git tries
  // refs/pull/7/head before refs/heads/pull/7/head, so the displayed name has to grow longer.
  repo.git({"update-ref", "refs/pull/7/head", "HEAD"});
  const auto after = listing_of(repo);
  EXPECT_NE(after, with_branch);
  EXPECT_EQ(after, fresh_listing_of(repo));
}

TEST(ReferenceListingCacheRemoteTags, AKeptListingGivesWayToTheRemotesTagsOnceKnown) {
  GitFixture repo;
  const auto origin = repo.root() / "origin.git";
  repo.git({"init", "-q", "--bare", origin.string()});
  repo.commit("base", {{"a.txt", "1\n"}});
  repo.git({"remote", "add", "origin", origin.string()});
  repo.git({"tag", "v1"});
  testing::settle(repo.root().path());

  ASSERT_TRUE(testing::wait_for_remote_tag_refresh(repo.path()));
  listing_of(repo);  // the remotes' tags become known: none yet
  ASSERT_TRUE(testing::wait_for_remote_tag_refresh(repo.path()));
  const auto kept = listing_of(repo);
  EXPECT_EQ(kept, listing_of(repo));

  repo.git({"push", "-q", "origin", "v1"});
  // Pushing a tag changes no local reference, so nothing in the repository would reveal that the
  // cached remote tags are out of date.
  invalidate_remote_tag_cache(repo.path());
  listing_of(repo);  // starts the refresh that finds v1 at origin
  ASSERT_TRUE(testing::wait_for_remote_tag_refresh(repo.path()));
  const auto after = listing_of(repo);
  // v1 is the last entry because tags follow branches and it is the only tag.
  EXPECT_EQ(after.back()["remoteNames"], Json::array({"origin"}));
  EXPECT_EQ(after, fresh_listing_of(repo));
}

}  // namespace
}  // namespace quorvanta::references
