// Repositories the reference and changed-file readers must leave to the
// command line: each declines with its reason, and the chosen read still
// answers exactly what the command line answers.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "commit_details/commit_changes.hpp"
#include "commit_details/library_changed_files.hpp"
#include "references/collect_references.hpp"
#include "references/library_references.hpp"
#include "references/remote_tag_waiting.hpp"
#include "support/git_fixture.hpp"
#include "support/git_output.hpp"
#include "support/json.hpp"
#include "support/scoped_environment.hpp"

namespace quorvanta {
namespace {

namespace fs = std::filesystem;
using testing::GitFixture;
using testing::ScopedEnvironment;
using testing::trimmed;
using testing::write_file;

struct Refusal {
  std::string name;
  // Changes the fixture (main with a.txt, b.txt) and answers the path to read.
  std::function<fs::path(GitFixture&)> make;
  std::string reason;
};

void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

class Isolated : public ::testing::TestWithParam<Refusal> {
 protected:
  void SetUp() override {
    environment_.unset_git_variables().unset("QUORVANTA_GIT").unset("QUORVANTA_READ_BACKEND");
    repo_.commit("base", {{"a.txt", "1\n2\n"}, {"b.txt", "b\n"}});
  }
  ScopedEnvironment environment_;
  GitFixture repo_;
};

// --- references -----------------------------------------------------------

using ReferenceRefusals = Isolated;

const std::vector<Refusal>& reference_refusals() {
  static const std::vector<Refusal> cases = {
      {"ShallowClone",
       [](GitFixture& repo) {
         repo.commit("second", {{"a.txt", "2\n"}});
         const auto clone = repo.root() / "shallow";
         repo.git({"clone", "-q", "--depth=1", "file://" + repo.path().string(), clone.string()});
         return clone;
       },
       "Shallow/grafted traversal requires CLI"},
      {"ReplacementReference",
       [](GitFixture& repo) {
         const auto other = repo.commit("other", {{"c.txt", "c\n"}});
         repo.git({"replace", "HEAD~1", other});
         return repo.path();
       },
       "Replacement objects require CLI traversal"},
      {"BranchAndTagOfOneName",
       [](GitFixture& repo) {
         repo.git({"tag", "main"});
         return repo.path();
       },
       "Ambiguous short reference names require CLI"},
      {"BranchNamedHeadsSomething",
       [](GitFixture& repo) {
         repo.git({"branch", "heads/x"});
         return repo.path();
       },
       "Ambiguous short reference names require CLI"},
      {"BranchNamedAfterRemoteWithHead",
       [](GitFixture& repo) {
         repo.git({"update-ref", "refs/remotes/origin/main", "HEAD"});
         repo.git({"symbolic-ref", "refs/remotes/origin/HEAD", "refs/remotes/origin/main"});
         repo.git({"branch", "origin"});
         return repo.path();
       },
       "Ambiguous short reference names require CLI"},
      {"BranchNamedLikeAStash",
       [](GitFixture& repo) {
         write_file(repo.path() / "a.txt", "stashed\n");
         repo.git({"stash", "-q"});
         repo.git({"branch", "stash"});
         return repo.path();
       },
       "Ambiguous short reference names require CLI"},
      // Git writes "heads/pull/7/head" when refs/pull/7/head exists too, loose
      // or packed, although the listing reads nothing below refs/pull/.
      {"BranchNamedLikeALoosePullRequestReference",
       [](GitFixture& repo) {
         repo.git({"update-ref", "refs/pull/7/head", "HEAD"});
         repo.git({"branch", "pull/7/head"});
         return repo.path();
       },
       "Ambiguous short reference names require CLI"},
      {"BranchNamedLikeAPackedPullRequestReference",
       [](GitFixture& repo) {
         repo.git({"update-ref", "refs/pull/7/head", "HEAD"});
         repo.git({"pack-refs", "--all"});
         repo.git({"branch", "pull/7/head"});
         return repo.path();
       },
       "Ambiguous short reference names require CLI"},
      // Git reads "<git directory>/<name>" before the tags, so a tag named
      // like a file there (at any depth) keeps its "tags/" prefix.
      {"TagNamedLikeAFileOfTheGitDirectory",
       [](GitFixture& repo) {
         write_file(repo.path() / ".git" / "release" / "NOTES", "x\n");
         repo.git({"tag", "release/NOTES"});
         return repo.path();
       },
       "Ambiguous short reference names require CLI"},
      {"NonSymbolicRemoteHead",
       [](GitFixture& repo) {
         repo.git({"update-ref", "refs/remotes/origin/HEAD", "HEAD"});
         return repo.path();
       },
       "Ambiguous short reference names require CLI"},
      {"UpstreamConfiguredWithoutReference",
       [](GitFixture& repo) {
         repo.git({"remote", "add", "origin", (repo.root() / "nowhere.git").string()});
         repo.git({"config", "branch.main.remote", "origin"});
         repo.git({"config", "branch.main.merge", "refs/heads/gone"});
         return repo.path();
       },
       ""},  // the library's own lookup message
      {"NestedTag",
       [](GitFixture& repo) {
         repo.git({"tag", "-a", "-m", "inner", "inner"});
         repo.git({"tag", "-a", "-m", "outer", "outer", "inner"});
         return repo.path();
       },
       "Nested tag peeling requires CLI semantics"},
  };
  return cases;
}

TEST_P(ReferenceRefusals, DeclineAndTheCommandLineAnswers) {
  const auto path = GetParam().make(repo_);
  ASSERT_TRUE(references::collect_cli_references(path));
  ASSERT_TRUE(testing::wait_for_remote_tag_refresh(path));

  const auto library = references::library::collect(path);
  ASSERT_FALSE(library) << Json(*library).dump();
  if (!GetParam().reason.empty()) {
    EXPECT_EQ(library.error().detail(), GetParam().reason);
  }
  const auto chosen = references::collect_references(path);
  const auto command_line = references::collect_cli_references(path);
  ASSERT_TRUE(chosen && command_line);
  EXPECT_EQ(Json(*chosen).dump(), Json(*command_line).dump());
}

INSTANTIATE_TEST_SUITE_P(Cases, ReferenceRefusals, ::testing::ValuesIn(reference_refusals()),
                         [](const auto& info) { return info.param.name; });

// --- changed files --------------------------------------------------------

using ChangedFileRefusals = Isolated;

fs::path commit_change(GitFixture& repo, const std::vector<std::pair<std::string, std::string>>& files) {
  repo.commit("change", files);
  return repo.path();
}

const std::vector<Refusal>& changed_file_refusals() {
  static const std::vector<Refusal> cases = {
      {"DiffSectionKey",
       [](GitFixture& repo) {
         repo.git({"config", "diff.renameLimit", "5"});
         return commit_change(repo, {{"a.txt", "3\n"}});
       },
       "Custom diff/notes configuration requires CLI"},
      {"NotesSectionKey",
       [](GitFixture& repo) {
         repo.git({"config", "notes.rewriteRef", "refs/notes/commits"});
         return commit_change(repo, {{"a.txt", "3\n"}});
       },
       "Custom diff/notes configuration requires CLI"},
      {"GraftedHistory",
       [](GitFixture& repo) {
         write_file(repo.path() / ".git" / "info" / "grafts", "");
         return commit_change(repo, {{"a.txt", "3\n"}});
       },
       "Shallow/grafted/replaced commit details require CLI"},
      {"GlobalAttributes",
       [](GitFixture& repo) {
         write_file(repo.root() / "home" / ".config" / "git" / "attributes", "*.txt -diff\n");
         return commit_change(repo, {{"a.txt", "3\n"}});
       },
       "Custom attributes require CLI"},
      {"AttributesInTheCommitTree",
       [](GitFixture& repo) {
         // Only the commit holds the attributes: neither the index nor the work tree.
         commit_change(repo, {{"sub/.gitattributes", "*.txt -diff\n"}, {"sub/c.txt", "3\n"}});
         repo.git({"rm", "-q", "--cached", "sub/.gitattributes"});
         fs::remove(repo.path() / "sub" / ".gitattributes");
         return repo.path();
       },
       "Tree/worktree attributes require CLI"},
      {"AdditionBesideModification",
       [](GitFixture& repo) { return commit_change(repo, {{"a.txt", "3\n"}, {"c.txt", "c\n"}}); },
       "Similarity-based rename/copy detection requires CLI"},
      {"RenameWithEdits",
       [](GitFixture& repo) {
         repo.commit("longer", {{"a.txt", "1\n2\n3\n4\n5\n6\n"}});
         repo.git({"mv", "a.txt", "c.txt"});
         return commit_change(repo, {{"c.txt", "1\n2\n3\n4\n5\nsix\n"}});
       },
       "Similarity-based rename/copy detection requires CLI"},
      {"TwoDeletedCopiesOfTheAddedFile",
       [](GitFixture& repo) {
         repo.commit("twin", {{"twin.txt", "b\n"}});
         repo.git({"rm", "-q", "b.txt", "twin.txt"});
         return commit_change(repo, {{"c.txt", "b\n"}});
       },
       "Ambiguous rename/copy candidates require CLI"},
      {"TypeChange",
       [](GitFixture& repo) {
         fs::remove(repo.path() / "b.txt");
         fs::create_symlink("a.txt", repo.path() / "b.txt");
         repo.git({"add", "b.txt"});
         return commit_change(repo, {});
       },
       "Type changes/submodules require CLI"},
  };
  return cases;
}

TEST_P(ChangedFileRefusals, RefuseAndTheCommandLineAnswers) {
  const auto path = GetParam().make(repo_);
  const auto commit = trimmed(repo_.git({"rev-parse", "HEAD"}));
  const auto parent = trimmed(repo_.git({"rev-parse", "HEAD~1"}));

  const auto library = commit_details::library::collect(path, commit, parent, true);
  ASSERT_FALSE(library);
  EXPECT_EQ(library.error().detail(), GetParam().reason);
  const auto chosen = commit_details::collect_commit_changes(path, commit, parent, true, true);
  const auto command_line = commit_details::collect_commit_changes(path, commit, parent, true, false);
  ASSERT_TRUE(chosen && command_line);
  EXPECT_EQ(Json(chosen->files).dump(), Json(command_line->files).dump());
  EXPECT_FALSE(command_line->files.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ChangedFileRefusals, ::testing::ValuesIn(changed_file_refusals()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quorvanta
