/*
 * Checks when inspection_snapshot answers through the library and when it returns nothing, leaving
 * the inspection to the command line. Each outcome is read twice, from the returned optional and
 * from the log, because an empty result alone does not tell a refusal from a library that was
 * never tried. The fixture starts capturing the log after diagnostics are initialized, then fills
 * the repository; the refusal cases each change one thing before the call.
 */
#include <gtest/gtest.h>

#include <functional>

#include "app_diagnostics/app_diagnostics.hpp"
#include "read_only_git/read_only_git.hpp"
#include "read_only_git/repository_shapes.hpp"
#include "support/process_scopes.hpp"
#include "support/diagnostics_capture.hpp"
#include "support/scoped_environment.hpp"
#include "support/temp_directory.hpp"

namespace quorvanta::read_only_git {
namespace {

using quorvanta::testing::GitFixture;
using quorvanta::testing::ScopedEnvironment;

class InspectionSnapshot : public ::testing::Test {
 protected:
  void SetUp() override {
    environment_.unset_git_variables().unset("QUORVANTA_GIT").unset("QUORVANTA_READ_BACKEND");
    const std::string arguments[] = {"quorvanta", "-v"};
    app_diagnostics::initialize(config_.path(), arguments);
    log_.emplace(quorvanta::testing::DiagnosticsCapture::from_now(config_.path()));
    quorvanta::testing::populate(repo_);
  }

  // What this test logged: the log is the process's.
  std::string log_text() const { return log_->text(); }

  // Optional because the capture can start only once SetUp has initialized the log.
  std::optional<quorvanta::testing::DiagnosticsCapture> log_;
  ScopedEnvironment environment_;
  quorvanta::testing::ScopedDiagnosticsSwitches diagnostics_switches_;
  quorvanta::testing::TempDirectory config_;
  GitFixture repo_;
};

TEST_F(InspectionSnapshot, ServesTheInspectionAndSaysSo) {
  // Asked from a subdirectory, yet the snapshot must report the top of the worktree.
  const auto snapshot = inspection_snapshot(repo_.path() / "sub");
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->head_target, "refs/heads/main");
  // canonical resolves symbolic links, which the path of a temporary directory may contain.
  EXPECT_EQ(snapshot->worktree_directory, std::filesystem::canonical(repo_.path()));
  EXPECT_NE(log_text().find(" read_backend backend=libgit2 elapsed_ms="), std::string::npos)
      << log_text();
  EXPECT_NE(log_text().find(" scope=repository_inspection\n"), std::string::npos);
}

TEST_F(InspectionSnapshot, WhenTheCommandLineIsChosenItIsNotEvenTried) {
  environment_.set("QUORVANTA_READ_BACKEND", "cli");
  EXPECT_FALSE(inspection_snapshot(repo_.path()));
  // No backend line at all, not even a fallback one: the choice is made before any attempt.
  EXPECT_EQ(log_text().find("read_backend"), std::string::npos);
}

struct Refusal {
  std::string name;
  // Returns the path to inspect, since one case asks about the .git directory instead of the
  // worktree.
  std::function<std::filesystem::path(GitFixture&, ScopedEnvironment&)> make;
};

void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

class InspectionSnapshotRefusal : public InspectionSnapshot,
                                  public ::testing::WithParamInterface<Refusal> {};

TEST_P(InspectionSnapshotRefusal, LeavesTheAnswerToTheCommandLine) {
  // The change is made before the snapshot is asked for, and the fixture's own setup has already
  // run by then.
  const auto path = GetParam().make(repo_, environment_);
  EXPECT_FALSE(inspection_snapshot(path));
  EXPECT_NE(log_text().find(" read_backend backend=cli_fallback elapsed_ms="), std::string::npos)
      << log_text();
  EXPECT_NE(log_text().find(" scope=repository_inspection reason=\""), std::string::npos)
      << log_text();
}

// Two cases give the short name main a second meaning, as a tag or as refs/remotes/main, next to
// the branch refs/heads/main. Others leave origin/HEAD pointing at a missing reference, or put
// HEAD outside refs/heads.
const Refusal kRefusals[] = {
    {"DanglingOriginHead",
     [](GitFixture& repo, ScopedEnvironment&) {
       repo.git({"symbolic-ref", "refs/remotes/origin/HEAD", "refs/remotes/origin/gone"});
       return repo.path();
     }},
    {"GitDirectoryOpenedDirectly",
     [](GitFixture& repo, ScopedEnvironment&) { return repo.path() / ".git"; }},
    {"BranchNamedLikeATag",
     [](GitFixture& repo, ScopedEnvironment&) {
       repo.git({"tag", "main"});
       return repo.path();
     }},
    {"BranchNamedLikeARemoteBranch",
     [](GitFixture& repo, ScopedEnvironment&) {
       repo.git({"update-ref", "refs/remotes/main", "HEAD"});
       return repo.path();
     }},
    {"HeadOnARemoteBranch",
     [](GitFixture& repo, ScopedEnvironment&) {
       repo.git({"symbolic-ref", "HEAD", "refs/remotes/origin/main"});
       return repo.path();
     }},
    {"GitDirInTheEnvironment",
     [](GitFixture& repo, ScopedEnvironment& environment) {
       environment.set("GIT_DIR", (repo.path() / ".git").string());
       return repo.path();
     }},
};

// Each case runs as its own test with a new fixture, so one case's references or variables do not
// pile up on another's.
INSTANTIATE_TEST_SUITE_P(Cases, InspectionSnapshotRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quorvanta::read_only_git
