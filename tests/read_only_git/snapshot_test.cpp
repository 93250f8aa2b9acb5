/*
 * Compares library_snapshot with what the git command reports for the same path, and checks which
 * repositories and environments are refused. For the comparison, several git commands are gathered
 * into a second Snapshot, and describe turns both into text so that a mismatch shows as differing
 * lines. The tests clear Git's variables before they build a fixture, because an inherited GIT_DIR
 * would redirect the git commands.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <sstream>

#include "read_only_git/read_only_git.hpp"
#include "read_only_git/repository_shapes.hpp"
#include "support/git_output.hpp"
#include "support/scoped_environment.hpp"

namespace quorvanta::read_only_git {
namespace {

namespace fs = std::filesystem;
using quorvanta::testing::git_at;
using quorvanta::testing::GitFixture;
using quorvanta::testing::RepositoryShape;
using quorvanta::testing::trimmed;

// A failed command becomes an empty string here, so callers that must tell failure from empty
// output test the optional themselves.
std::string line(const std::optional<std::string>& output) { return trimmed(output.value_or("")); }

// What Git itself says about the repository at the path, in snapshot form.
Snapshot command_line_snapshot(const fs::path& path) {
  Snapshot snapshot;
  snapshot.bare = line(git_at(path, {"rev-parse", "--is-bare-repository"})) == "true";
  // canonical resolves symbolic links, which gives one spelling to compare, and throws when the
  // path does not exist, so a failed command ends the test here.
  snapshot.git_directory = fs::canonical(line(git_at(path, {"rev-parse", "--absolute-git-dir"})));
  fs::path common = line(git_at(path, {"rev-parse", "--git-common-dir"}));
  // Git may answer with a path relative to the directory it ran in, such as .git. Without the
  // join, canonical would resolve it against the test process's own directory.
  snapshot.common_directory = fs::canonical(common.is_relative() ? path / common : common);
  // A bare repository has no top level, and rev-parse --show-toplevel fails there.
  if (!snapshot.bare) {
    snapshot.worktree_directory =
        fs::canonical(line(git_at(path, {"rev-parse", "--show-toplevel"})));
  }
  // With a detached HEAD this command fails, and head_target stays unset.
  if (auto target = git_at(path, {"symbolic-ref", "-q", "HEAD"}))
    snapshot.head_target = line(target);
  // On an unborn branch HEAD names no commit, so the check fails and head_commit stays unset.
  if (auto commit = git_at(path, {"rev-parse", "-q", "--verify", "HEAD"})) {
    snapshot.head_commit = line(commit);
  }
  const auto listed = git_at(path, {"for-each-ref", "--format=%(refname) %(objectname) %(symref)",
                                    "refs/heads", "refs/remotes", "refs/tags"});
  std::istringstream lines(listed.value_or(""));
  for (std::string entry; std::getline(lines, entry);) {
    Reference reference;
    std::istringstream fields(entry);
    std::string symbolic;
    // Reference names hold no spaces, so splitting at white space is enough. The third field is
    // empty for an ordinary reference; for origin/HEAD it is refs/remotes/origin/main.
    fields >> reference.name >> reference.target >> symbolic;
    if (!symbolic.empty()) reference.symbolic_target = symbolic;
    snapshot.references.push_back(std::move(reference));
  }
  return snapshot;
}

// Absent optional values print as a dash. References keep their order, so both snapshots must list
// them alike.
std::string describe(const Snapshot& snapshot) {
  std::string text = fmt::format(
      "git {}\ncommon {}\nworktree {}\nbare {}\nHEAD {} {}\n", snapshot.git_directory.string(),
      snapshot.common_directory.string(), snapshot.worktree_directory.value_or("-").string(),
      snapshot.bare, snapshot.head_target.value_or("-"), snapshot.head_commit.value_or("-"));
  for (const auto& reference : snapshot.references) {
    text += fmt::format("{} {} {}\n", reference.name, reference.target,
                        reference.symbolic_target.value_or("-"));
  }
  return text;
}

class LibrarySnapshot : public ::testing::TestWithParam<RepositoryShape> {};

TEST_P(LibrarySnapshot, SaysWhatGitSays) {
  quorvanta::testing::ScopedEnvironment environment;
  environment.unset_git_variables();
  GitFixture repo;
  quorvanta::testing::populate(repo);
  const auto path = GetParam().make(repo);

  const auto snapshot = library_snapshot(path);
  ASSERT_TRUE(snapshot) << snapshot.error();
  EXPECT_EQ(describe(*snapshot), describe(command_line_snapshot(path)));
  // Two empty listings would compare equal, so this makes sure that references were really read.
  EXPECT_FALSE(snapshot->references.empty());
}

INSTANTIATE_TEST_SUITE_P(Shapes, LibrarySnapshot,
                         ::testing::ValuesIn(quorvanta::testing::repository_shapes()),
                         [](const auto& info) { return info.param.name; });

TEST(LibrarySnapshot, RefusesWhatItCannotAnswerAsGitWould) {
  quorvanta::testing::ScopedEnvironment environment;
  environment.unset_git_variables();
  GitFixture repo;
  quorvanta::testing::populate(repo);

  repo.git({"symbolic-ref", "refs/remotes/origin/HEAD", "refs/remotes/origin/gone"});
  EXPECT_FALSE(library_snapshot(repo.path())) << "a symbolic reference to nothing";
  // Restores the good target, so that the refusals below cannot come from the dangling reference.
  repo.git({"symbolic-ref", "refs/remotes/origin/HEAD", "refs/remotes/origin/main"});

  {
    quorvanta::testing::ScopedEnvironment git_dir;
    // The value points at the very repository being read and is still refused: what counts is that
    // the variable is set.
    git_dir.set("GIT_DIR", (repo.path() / ".git").string());
    EXPECT_EQ(library_snapshot(repo.path()).error(),
              "Prototype unavailable with GIT_DIR; use the Git CLI");
  }

  repo.git({"config", "extensions.objectformat", "sha256"});
  EXPECT_EQ(library_snapshot(repo.path()).error(), "Unsupported object format; use the Git CLI");
}

TEST(ReadEnvironment, OnlyThreeGitVariablesAndNoCustomGitLeaveTheLibraryInUse) {
  quorvanta::testing::ScopedEnvironment environment;
  // The lower-case git_dir and the bare name GIT must not count as Git variables, which pins a
  // case-sensitive match that includes the underscore.
  environment.unset_git_variables()
      .set("GIT_PAGER", "less")
      .set("GIT_OPTIONAL_LOCKS", "0")
      .set("GIT_TERMINAL_PROMPT", "0")
      .set("git_dir", "/elsewhere")
      .set("GIT", "x")
      .unset("QUORVANTA_GIT");
  EXPECT_TRUE(qualify_read_environment());

  // Empty values must be refused too, and so must the bare prefix. Each pass has its own scope, so
  // the error can name just the one variable set in it.
  for (const char* name : {"GIT_DIR", "GIT_WORK_TREE", "GIT_CONFIG_GLOBAL", "GIT_"}) {
    quorvanta::testing::ScopedEnvironment one;
    one.set(name, "");
    EXPECT_EQ(supported_environment().error(),
              fmt::format("Prototype unavailable with {}; use the Git CLI", name));
  }

  // Even an empty override counts as set, but only qualify_read_environment looks at it;
  // supported_environment still succeeds.
  environment.set("QUORVANTA_GIT", "");
  EXPECT_TRUE(supported_environment());
  EXPECT_EQ(qualify_read_environment().error(), "Custom Git override requires CLI inspection");
}

}  // namespace
}  // namespace quorvanta::read_only_git
