/*
 * Takes one repository through a chain of reference changes and asks for the watch's state after
 * each. States are compared only for being equal or not: a change must give a different one, while
 * reads, a write below refs/pull and a second look must give the same. Git commands and direct
 * file writes work on the same refs folder, so each step starts from what the one before left.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "repository/reference_watch.hpp"
#include "support/git_fixture.hpp"
#include "support/git_output.hpp"
#include "support/scoped_environment.hpp"

namespace quorvanta::repository {
namespace {

namespace fs = std::filesystem;
using testing::GitFixture;
using testing::write_file;

// Reports a missing watch as a failure but still returns a state, since an ASSERT cannot be used
// in a function that returns a value.
WatchedReferences watched_now(const fs::path& git) {
  const auto state = watched_references(git);
  EXPECT_TRUE(state.has_value()) << "no watch of " << git;
  return state.value_or(WatchedReferences{});
}

// Every way a reference below refs/heads, refs/remotes or refs/tags can
// change, Git's and other tools', moves the watch's state; reading them,
// and references outside those folders, do not.
TEST(ReferenceWatch, EveryChangeOfAShownReferenceMovesItAndReadsDoNot) {
  testing::ScopedEnvironment environment;
  environment.unset_git_variables();
  GitFixture repo;
  const std::string first = repo.commit("first", {{"a.txt", "a\n"}});
  const std::string second = repo.commit("second", {{"a.txt", "b\n"}});
  const fs::path git = repo.path() / ".git";
  repo.git({"update-ref", "refs/pull/1/head", first});

  auto known = watched_now(git);
  repo.git({"for-each-ref"});
  repo.git({"log", "--all", "-1"});
  (void)testing::read_file(git / "refs" / "heads" / "main");
  // The folder refs/pull is there already, so this adds nothing directly inside refs/.
  repo.git({"update-ref", "refs/pull/2/head", first});
  EXPECT_EQ(watched_now(git), known) << "a read or a reference nobody is shown moved the state";

  // The order matters: topic must exist before it is rewritten, and the packing comes last because
  // the steps before it write loose files.
  const std::vector<std::pair<std::string, std::function<void()>>> changes = {
      {"a branch", [&] { repo.git({"branch", "topic", first}); }},
      {"a tag", [&] { repo.git({"tag", "v1"}); }},
      {"a remote-tracking reference in new folders", [&] { repo.git({"update-ref", "refs/remotes/origin/pr/7/head", first}); }},
      {"another in a folder made after the watch began",
       [&] { repo.git({"update-ref", "refs/remotes/origin/pr/7/merge", first}); }},
      {"that one moved", [&] { repo.git({"update-ref", "refs/remotes/origin/pr/7/merge", second}); }},
      {"a branch rewritten in place", [&] { write_file(git / "refs" / "heads" / "topic", second + "\n"); }},
      {"a branch's times alone",
       [&] {
         // Only the file's times change; the commit it names stays the same.
         const auto branch = git / "refs" / "heads" / "topic";
         fs::last_write_time(branch, fs::last_write_time(branch) - std::chrono::hours(1));
       }},
      {"a remote-tracking reference deleted", [&] { repo.git({"update-ref", "-d", "refs/remotes/origin/pr/7/head"}); }},
      {"refs/remotes removed", [&] { fs::remove_all(git / "refs" / "remotes"); }},
      {"refs/remotes made again", [&] { repo.git({"update-ref", "refs/remotes/up/x", first}); }},
      {"a reference in it rewritten in place", [&] { write_file(git / "refs" / "remotes" / "up" / "x", second + "\n"); }},
      {"refs/ replaced by a copy",
       [&] {
         // The references read the same afterwards, but refs/ is another folder. The next change
         // writes inside it, which a watch still tied to the old folder would miss.
         fs::copy(git / "refs", git / "refs.new", fs::copy_options::recursive);
         fs::rename(git / "refs", git / "refs.old");
         fs::rename(git / "refs.new", git / "refs");
       }},
      {"a reference in the new refs/ rewritten in place",
       [&] { write_file(git / "refs" / "remotes" / "up" / "x", first + "\n"); }},
      {"every reference packed", [&] { repo.git({"pack-refs", "--all"}); }},
  };
  // Each state is compared with the one just before it, so a missed change fails under its own
  // name.
  for (const auto& [what, change] : changes) {
    change();
    const auto now = watched_now(git);
    EXPECT_NE(now, known) << what;
    known = now;
  }
  EXPECT_EQ(watched_now(git), known) << "the state moved without a change";
}

}  // namespace
}  // namespace quorvanta::repository
