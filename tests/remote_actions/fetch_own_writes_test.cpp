// The automatic fetch writes only regular files inside the repository's Git
// folder: where FETCH_HEAD or a reflog the fast-forward would append to is a
// link to a file elsewhere, that file stays as it was, and the move it would
// have needed is declined naming the file.

#include <gtest/gtest.h>

#include <filesystem>

#include "remote_actions/remote_repository.hpp"

namespace quorvanta::remote_actions {
namespace {

using testing::RemoteRepository;
using testing::trimmed;

TEST(FetchOwnWrites, TheAutomaticFetchWritesNothingThroughALinkOutOfTheGitFolder) {
  struct Case {
    const char* linked;  // in .git, a link to the user's file; none for the plain repository
    const char* output_ends_with;
    bool main_moves;
    bool level_moves;
  };
  const std::vector<Case> cases = {
      {nullptr, "Fast-forwarded local branches: level, main\n", true, true},
      {"FETCH_HEAD", "Fast-forwarded local branches: level, main\n", true, true},
      {"ORIG_HEAD", "Fast-forwarded local branches: level, main\n", true, true},
      {"logs/refs/heads/main",
       "Fast-forwarded local branches: level\nfetched; `main` not fast-forwarded: {file} is not a "
       "regular file; the program's own work writes only regular files inside the repository's Git "
       "folder\n",
       false, true},
      {"logs/HEAD",
       "Fast-forwarded local branches: level\nfetched; `main` not fast-forwarded: {file} is not a "
       "regular file; the program's own work writes only regular files inside the repository's Git "
       "folder\n",
       false, true},
      {"logs/refs/heads/level",
       "Fast-forwarded local branches: main\nfetched; `level` not fast-forwarded: {file} is not a "
       "regular file; the program's own work writes only regular files inside the repository's Git "
       "folder\n",
       true, false},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.linked ? each.linked : "no link");
    RemoteRepository repo;
    repo.git({"push", "-q", "origin", "main:refs/heads/level"});
    repo.git({"fetch", "-q", "origin"});
    repo.git({"branch", "-q", "--track", "level", "origin/level"});
    const auto published = repo.publish("colleague");
    const auto level_published = repo.publish("colleague on level", "level");

    const auto users_file = repo.root().path() / "users-file.txt";
    testing::write_file(users_file, "the user's own\n");
    const auto linked = repo.path() / ".git" / (each.linked ? each.linked : "unused");
    if (each.linked) {
      std::filesystem::remove(linked);
      std::filesystem::create_symlink(users_file, linked);
    }

    const auto answer = repo.ok("fetch_all_remotes", {{"automatic", true}});
    auto expected = std::string(each.output_ends_with);
    if (const auto file = expected.find("{file}"); file != std::string::npos) {
      expected.replace(file, 6, linked.string());
    }
    const auto output = answer["output"].get<std::string>();
    EXPECT_TRUE(output.ends_with(expected)) << output;
    EXPECT_EQ(testing::read_file(users_file), "the user's own\n");
    EXPECT_EQ(trimmed(repo.git({"rev-parse", "origin/main"})), published);
    EXPECT_EQ(trimmed(repo.git({"rev-parse", "main"})) == published, each.main_moves);
    EXPECT_EQ(trimmed(repo.git({"rev-parse", "level"})) == level_published, each.level_moves);
    EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
  }
}

}  // namespace
}  // namespace quorvanta::remote_actions
