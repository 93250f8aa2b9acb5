#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "repository/inspection.hpp"
#include "repository/repository_app.hpp"
#include "support/counted_git.hpp"
#include "support/git_fixture.hpp"
#include "support/stand_in.hpp"

namespace quorvanta::repository {
namespace {

namespace fs = std::filesystem;
using testing::CountedGit;
using testing::GitFixture;
using testing::settle;

std::string place_text(const std::expected<RepositoryPlace, RepositoryError>& place) {
  if (!place) return "error: " + place.error().message();
  return place->path.string() + "|" + (place->worktree_path ? place->worktree_path->string() : "-") +
         "|" + place->git_directory.string() + "|" + place->git_common_directory.string() + "|" +
         (place->is_bare ? "bare" : "worktree");
}

// The place as a full opening reads it now, with nothing kept.
std::string fresh_place_text(const fs::path& path) {
  const auto opened = open_repository_once(path);
  if (!opened) return "error: " + opened.error().message();
  return place_text(RepositoryPlace{opened->path, opened->worktree_path, opened->git_directory,
                                    opened->git_common_directory, opened->is_bare});
}

struct PlaceCase {
  std::string name;
  std::function<void(GitFixture&)> change;
  bool runs_git_again;  // whether the change is one the place is read from by Git
};

void PrintTo(const PlaceCase& c, std::ostream* out) { *out << c.name; }

class PlaceCacheRefresh : public ::testing::TestWithParam<PlaceCase> {};

// What an action changes (the index, HEAD, the branches) keeps the place;
// what the place is read from reads it again.
TEST_P(PlaceCacheRefresh, KeepsThePlaceWhileItsFilesAreUnchanged) {
  GitFixture repo;
  repo.commit("first", {{"a.txt", "base\n"}});
  CountedGit git(repo.root() / "bin");
  settle(repo.root().path());

  const auto before = open_repository_place(repo.path());
  ASSERT_TRUE(before) << before.error().message();
  const auto runs_when_kept = git.runs();
  EXPECT_GT(runs_when_kept, 0u);
  EXPECT_EQ(place_text(open_repository_place(repo.path())), place_text(before));
  EXPECT_EQ(git.runs(), runs_when_kept) << "an unchanged place is found without Git";

  GetParam().change(repo);
  const auto runs_before_reopening = git.runs();
  const auto after = open_repository_place(repo.path());
  EXPECT_EQ(git.runs() > runs_before_reopening, GetParam().runs_git_again);
  EXPECT_EQ(place_text(after), fresh_place_text(repo.path()));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, PlaceCacheRefresh,
    ::testing::ValuesIn(std::vector<PlaceCase>{
        {"Stage",
         [](GitFixture& repo) {
           testing::write_file(repo.path() / "b.txt", "b\n");
           repo.git({"add", "b.txt"});
         },
         false},
        {"Commit", [](GitFixture& repo) { repo.commit("second", {{"a.txt", "2\n"}}); }, false},
        {"RepositoryConfig", [](GitFixture& repo) { repo.git({"config", "core.bare", "true"}); },
         true},
        {"GitDirectoryReplaced",
         [](GitFixture& repo) {
           fs::rename(repo.path() / ".git", repo.root() / "old-git");
           repo.git({"init", "-q", repo.path().string()});
         },
         true},
        // Not found, as a fresh opening answers, before any Git run.
        {"OpenedFolderGone",
         [](GitFixture& repo) { fs::rename(repo.path(), repo.root() / "moved"); }, false},
    }),
    [](const auto& info) { return info.param.name; });

// The user's Stage and Commit, one after the other in a repository whose
// folders did not move, find them without a Git run of an opening, and the
// commit looks up its hooks in one run.
TEST(PlaceCache, StageAndCommitRunNoOpening) {
  GitFixture repo;
  repo.commit("first", {{"a.txt", "base\n"}});
  repo.git({"config", "user.name", "Program User"});
  repo.git({"config", "user.email", "program@example.com"});
  testing::RepositoryApp app;
  settle(repo.root().path());
  CountedGit git(repo.root() / "bin");
  ASSERT_TRUE(open_repository_place(repo.path()));
  const auto log = repo.root() / "bin" / "git-runs";
  const auto runs_before = testing::read_file(log);

  for (const auto* content : {"one\n", "two\n"}) {
    testing::write_file(repo.path() / "a.txt", content);
    const Json path = repo.path().string();
    const auto staged =
        app.call("stage_working_tree_paths", {{"path", path}, {"paths", Json::array({"a.txt"})}});
    ASSERT_TRUE(staged) << staged.error();
    const auto committed = app.call("commit_working_tree", {{"path", path},
                                                            {"title", content},
                                                            {"description", ""},
                                                            {"amend", false},
                                                            {"sign", false},
                                                            {"skipHooks", false}});
    ASSERT_TRUE(committed) << committed.error();
  }
  std::istringstream runs(testing::read_file(log).substr(runs_before.size()));
  std::size_t hook_lookups = 0;
  for (std::string run; std::getline(runs, run);) {
    EXPECT_EQ(run.find("--is-bare-repository"), std::string::npos) << run;
    EXPECT_EQ(run.find(" remote -v"), std::string::npos) << run;
    EXPECT_EQ(run.find("ls-files --unmerged"), std::string::npos) << run;
    if (run.find("--git-path hooks/") != std::string::npos) ++hook_lookups;
  }
  EXPECT_EQ(hook_lookups, 2u) << "one lookup per commit";
  EXPECT_EQ(repo.git({"log", "-1", "--format=%s"}), "two\n");
}

}  // namespace
}  // namespace quorvanta::repository
