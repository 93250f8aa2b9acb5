// File patches whose commits are resolved in this process (libgit2) against
// the same patches resolved by Git: every commit, tag and parent of the
// differential repositories and of the merge-heavy project resolves to the
// same ids, and every file patch answers the same JSON either way.

#include "commit_details/library_commit.hpp"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "commit_details/blame_cache.hpp"
#include "commit_details/commit_changes.hpp"
#include "commit_details/file_patch.hpp"
#include "git_library/differential_repositories.hpp"
#include "read_only_git/repository_shapes.hpp"
#include "support/json.hpp"
#include "support/merge_heavy_project.hpp"
#include "support/scoped_environment.hpp"
#include "support/temp_directory.hpp"

namespace quorvanta::commit_details {
namespace {

using testing::DifferentialRepository;
using testing::GitFixture;
using testing::ScopedEnvironment;

std::vector<std::vector<std::string>> words_per_line(const std::string& text) {
  std::vector<std::vector<std::string>> result;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    std::istringstream words(line);
    auto& row = result.emplace_back();
    for (std::string word; words >> word;) row.push_back(word);
  }
  return result;
}

std::string text_of(const std::expected<git::ResolvedCommit, repository::RepositoryError>& resolved) {
  if (!resolved) return "error: " + resolved.error().message();
  std::string text = resolved->id;
  for (const auto& parent : resolved->parents) text += " " + parent;
  return text;
}

std::string text_of(const std::expected<patch::CommitFilePatchPayload, repository::RepositoryError>& payload) {
  if (!payload) return "error: " + payload.error().message();
  return Json(*payload).dump();
}

// Compares the library's resolution of every commit and tag object in `path`
// with Git's, and the file patches of every `patches_every`-th commit from
// `first_patched` on (and, with `every_merge`, of every merge) against each of
// its parents and against none asked for. A commit's answer is read
// for all of them at once from one rev-list; the command-line resolver is held
// to it on a sample (every commit of a small repository), since each of its
// answers costs a Git run. Tag objects, few, are compared with the command
// line's answer one by one: a tag of a tree or a blob answers Git's refusal.
// Answers how many resolutions the library served and how many patches were
// compared.
struct Compared {
  std::size_t resolved_by_library = 0;
  std::size_t patches = 0;
};

constexpr std::size_t kFilesPerChange = 12;
// Small repositories ask the command line for every commit; larger ones for
// every kCommandLineSample-th.
constexpr std::size_t kAllCommitsUpTo = 80;
constexpr std::size_t kCommandLineSample = 15;

// "id parent…", as the resolvers answer a commit, from a rev-list --parents row.
std::string resolution_of(const std::vector<std::string>& row) {
  std::string text = row[0];
  for (std::size_t at = 1; at < row.size(); ++at) text += " " + row[at];
  return text;
}

Compared compare_repository(const std::filesystem::path& path, std::size_t patches_every,
                            bool every_merge = false, std::size_t first_patched = 0) {
  Compared compared;
  const auto commits = words_per_line(testing::git_at(path, {"rev-list", "--all", "--parents"}).value_or(""));
  // "<object> [<target> <target's type>]": a tag object names what it points at.
  const auto tag_objects = words_per_line(
      testing::git_at(path, {"for-each-ref", "--format=%(objectname) %(*objectname) %(*objecttype)",
                             "refs/tags"})
          .value_or(""));

  const std::size_t sample = commits.size() <= kAllCommitsUpTo ? 1 : kCommandLineSample;
  for (std::size_t at = 0; at < commits.size(); ++at) {
    const auto& name = commits[at][0];
    SCOPED_TRACE(name);
    const auto expected = resolution_of(commits[at]);
    const auto library = library::resolve_commit_with_parents(path, name);
    if (library) {
      ++compared.resolved_by_library;
      EXPECT_EQ(text_of(library), expected);
    }
    if (at % sample == 0) {
      EXPECT_EQ(text_of(git::resolve_commit_with_parents(path, name)), expected);
    }
  }
  // A tag that names a commit resolves to that commit's row; the command line
  // answers for a sample of them (all in a small repository) and for every
  // tag of a tag, a tree or a blob.
  std::map<std::string, std::string> commit_rows;
  for (const auto& row : commits) commit_rows.emplace(row[0], resolution_of(row));
  const std::size_t tag_sample = tag_objects.size() <= kAllCommitsUpTo ? 1 : kCommandLineSample;
  for (std::size_t at = 0; at < tag_objects.size(); ++at) {
    const auto& row = tag_objects[at];
    SCOPED_TRACE(row[0]);
    const auto library = library::resolve_commit_with_parents(path, row[0]);
    if (!library) continue;
    ++compared.resolved_by_library;
    const auto target = row.size() == 1 ? commit_rows.find(row[0])
                        : row.size() == 3 && row[2] == "commit" ? commit_rows.find(row[1])
                                                                : commit_rows.end();
    if (target != commit_rows.end()) {
      EXPECT_EQ(text_of(library), target->second);
    }
    if (target == commit_rows.end() || at % tag_sample == 0) {
      EXPECT_EQ(text_of(library), text_of(git::resolve_commit_with_parents(path, row[0])));
    }
  }
  for (std::size_t at = first_patched % patches_every; at + 1 < commits.size(); at += patches_every) {
    const std::pair<std::string, std::string> expected{commits[at + 1][0], commits[at][0]};
    if (const auto library = library::resolve_two_commits(path, expected.first, expected.second)) {
      EXPECT_EQ(*library, expected);
    }
    if (at % (sample * patches_every) == 0) {
      const auto command_line = git::resolve_two_commits(path, expected.first, expected.second);
      EXPECT_TRUE(command_line && *command_line == expected);
    }
  }

  for (std::size_t at = 0; at < commits.size(); ++at) {
    const auto& row = commits[at];
    if (at % patches_every != first_patched % patches_every && !(every_merge && row.size() > 2)) {
      continue;
    }
    std::vector<std::optional<std::string>> parents(row.begin() + 1, row.end());
    parents.emplace_back();  // none asked for: the first parent, or none for a root
    for (const auto& parent : parents) {
      const auto compared_parent = parent ? parent : (row.size() > 1 ? std::optional(row[1]) : std::nullopt);
      const auto changes = collect_commit_changes(path, row[0], compared_parent, false, false);
      EXPECT_TRUE(changes) << changes.error().message();
      if (!changes) continue;
      // A sweeping change is sampled: its first files and its last.
      for (std::size_t index = 0; index < changes->files.size(); ++index) {
        if (index >= kFilesPerChange && index + 1 != changes->files.size()) continue;
        const auto& file = changes->files[index];
        SCOPED_TRACE(row[0] + " against " + parent.value_or("its first parent") + ": " + file.path);
        const patch::FilePatchRequest request{file.path, file.old_path};
        const auto library = patch::query_commit_file_patch_in_repository(path, row[0], parent, request);
        ScopedEnvironment cli;
        cli.set("QUORVANTA_READ_BACKEND", "cli");
        const auto command_line = patch::query_commit_file_patch_in_repository(path, row[0], parent, request);
        EXPECT_EQ(text_of(library), text_of(command_line));
        ++compared.patches;
      }
    }
  }
  return compared;
}

class LibraryResolution : public ::testing::TestWithParam<DifferentialRepository> {
 protected:
  void SetUp() override {
    environment_.unset_git_variables().unset("QUORVANTA_GIT").unset("QUORVANTA_READ_BACKEND");
    // The blame belongs in every answer, so both answers hold the same lines.
    patch::removed_line_blame_cache().set_wait(std::chrono::seconds(30));
    path_ = GetParam().build(repo_);
  }

  ScopedEnvironment environment_;
  GitFixture repo_;
  std::filesystem::path path_;
};

// A small repository's commits are all patched; a larger one's plain commits
// (the backward-dates histories: a hundred one-file commits) are sampled and
// its merges all patched, the resolution of every commit still compared.
constexpr std::size_t kPlainCommitSample = 5;

TEST_P(LibraryResolution, ResolvesAndPatchesAsGitDoes) {
  const auto count = words_per_line(testing::git_at(path_, {"rev-list", "--all"}).value_or("")).size();
  const auto compared =
      compare_repository(path_, count <= kAllCommitsUpTo ? 1 : kPlainCommitSample, true);
  // Every repository here has commits and plain history: an always-refusing
  // resolution cannot pass.
  const bool has_commits = !testing::git_at(path_, {"rev-list", "--all", "-n1"}).value_or("").empty();
  EXPECT_EQ(compared.resolved_by_library > 0, has_commits);
}

INSTANTIATE_TEST_SUITE_P(Repositories, LibraryResolution,
                         ::testing::ValuesIn(testing::differential_repositories()),
                         [](const auto& info) { return info.param.name; });

TEST(LibraryResolution, RefusesWhatGitMustInterpret) {
  ScopedEnvironment environment;
  environment.unset_git_variables().unset("QUORVANTA_GIT").unset("QUORVANTA_READ_BACKEND");
  GitFixture repo;
  const auto commit = repo.commit("first", {{"a.txt", "1\n"}});
  ASSERT_TRUE(library::resolve_commit_with_parents(repo.path(), commit));
  std::string upper = commit;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const struct {
    std::string name;
    std::string why;
  } cases[] = {
      {"HEAD", "a reference name"},
      {commit.substr(0, 12), "an abbreviated id"},
      {upper, "upper-case digits"},
      {commit + "~0", "a revision expression"},
      {std::string(40, 'f'), "a missing object"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(library::resolve_commit_with_parents(repo.path(), c.name)) << c.why;
  }
  // A shallow repository's parents are the ones Git cuts off: the command line's.
  const auto shallow = repo.path() / ".git" / "shallow";
  testing::write_file(shallow, commit + "\n");
  EXPECT_FALSE(library::resolve_commit_with_parents(repo.path(), commit));
}

// The merge-heavy project in two halves, each its own test so that each stays
// well inside a loaded run's time limit: every commit and tag is resolved in
// each, and every 40th commit is patched, the even ones of them in the first
// half and the odd ones in the second.
class MergeHeavyProjectResolution : public ::testing::TestWithParam<std::size_t> {};

TEST_P(MergeHeavyProjectResolution, ResolvesAndPatchesAsGitDoes) {
  ScopedEnvironment environment;
  environment.unset_git_variables().unset("QUORVANTA_GIT").unset("QUORVANTA_READ_BACKEND");
  patch::removed_line_blame_cache().set_wait(std::chrono::seconds(30));
  // Only read, so built once per build tree.
  const auto project = testing::shared_merge_heavy_project(600);
  ASSERT_TRUE(project) << project.error();

  const auto compared = compare_repository(*project, 80, false, 40 * GetParam());
  EXPECT_GE(compared.resolved_by_library, 600u);
  EXPECT_GE(compared.patches, 25u);
}

INSTANTIATE_TEST_SUITE_P(Halves, MergeHeavyProjectResolution, ::testing::Values(0u, 1u));

}  // namespace
}  // namespace quorvanta::commit_details
