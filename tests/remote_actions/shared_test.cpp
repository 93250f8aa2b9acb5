#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "remote_actions/remote_repository.hpp"
#include "remote_actions/shared.hpp"

namespace quorvanta::remote_actions {
namespace {

using testing::RemoteRepository;

TEST(RemoteActionReaders, SplitUpstream) {
  struct Case {
    std::string upstream;
    std::string remote;
    std::string branch;
  };
  for (const auto& test : std::vector<Case>{{"origin/main", "origin", "main"},
                                            {"origin/feature/x", "origin", "feature/x"},
                                            {"origin/", "origin", ""}}) {
    const auto parts = split_upstream(test.upstream);
    ASSERT_TRUE(parts) << test.upstream;
    EXPECT_EQ(parts->remote, test.remote);
    EXPECT_EQ(parts->branch, test.branch);
  }
  const auto slashless = split_upstream("main");
  ASSERT_FALSE(slashless);
  EXPECT_EQ(slashless.error().message(), "could not parse upstream `main`");
}

TEST(RemoteActionReaders, AppendOperationOutput) {
  struct Case {
    std::string collected;
    std::string addition;
    std::string expected;
  };
  for (const auto& test : std::vector<Case>{
           {"a", "b", "a\nb"}, {"a\n", "b", "a\nb"}, {"", "b", "b"}, {"a", "", "a"}}) {
    auto collected = test.collected;
    append_operation_output(collected, test.addition);
    EXPECT_EQ(collected, test.expected) << test.collected << "+" << test.addition;
  }
}

TEST(RemoteActionReaders, CheckedOutBranchesAndStatusPaths) {
  const auto branches = checked_out_branches(
      "worktree /r\nHEAD 1\nbranch refs/heads/main\n\nworktree /d\nHEAD 2\ndetached\n\n"
      "worktree /t\nHEAD 3\nbranch refs/heads/topic\n\nworktree /m\nbranch refs/heads/main\n");
  EXPECT_EQ(branches, (std::unordered_set<std::string>{"main", "topic"}));

  using namespace std::string_literals;
  EXPECT_EQ(status_paths(" M src/a.txt\0?? b.txt\0R  new name.txt\0old.txt\0A  c -> d\0"s),
            (std::vector<std::string>{"src/a.txt", "b.txt", "new name.txt", "c -> d"}));
  EXPECT_TRUE(status_paths("").empty());
}

TEST(RemoteActionHelpers, WorkingTreePathsKeepTheFirstPathWhole) {
  RemoteRepository repo;
  repo.commit("source", {{"src/a.txt", "1\n"}});
  testing::write_file(repo.path() / "src/a.txt", "2\n");
  testing::write_file(repo.path() / "b.txt", "new\n");
  const auto paths = working_tree_paths(repo.path());
  ASSERT_TRUE(paths) << paths.error().message();
  EXPECT_EQ(*paths, (std::vector<std::string>{"src/a.txt", "b.txt"}));
}

TEST(RemoteActionHelpers, ConfiguredUpstreamReference) {
  RemoteRepository repo;
  EXPECT_EQ(configured_upstream_reference(repo.path()).value(), "origin/main");
  repo.git({"config", "branch.main.merge", "refs/heads/feature/x"});
  repo.git({"update-ref", "refs/remotes/origin/feature/x", repo.first});
  EXPECT_EQ(configured_upstream_reference(repo.path()).value(), "origin/feature/x");

  repo.git({"branch", "-q", "local-base"});
  repo.git({"branch", "-q", "--set-upstream-to=local-base", "main"});
  const auto local = configured_upstream_reference(repo.path());
  ASSERT_FALSE(local);
  EXPECT_EQ(local.error().message(),
            "the current branch has an unsupported upstream configuration");
  repo.git({"branch", "-q", "--unset-upstream", "main"});
  EXPECT_EQ(configured_upstream_reference(repo.path()).value(), std::nullopt);
}

TEST(RemoteActionHelpers, AncestryAndCounts) {
  RemoteRepository repo;
  const auto second = repo.commit("second", {{"a.txt", "2\n"}});
  EXPECT_TRUE(is_ancestor(repo.path(), repo.first, second).value());
  EXPECT_TRUE(is_ancestor(repo.path(), second, second).value());
  EXPECT_FALSE(is_ancestor(repo.path(), second, repo.first).value());
  EXPECT_FALSE(is_ancestor(repo.path(), "no-such-revision", second).value());

  const auto counts = ahead_behind(repo.path(), second, repo.first).value();
  EXPECT_EQ(counts.local_ahead, 1u);
  EXPECT_EQ(counts.remote_ahead, 0u);
  const auto untracked = ahead_behind(repo.path(), "not-run", std::nullopt).value();
  EXPECT_EQ(untracked.local_ahead, 1u);
  EXPECT_EQ(untracked.remote_ahead, 0u);
}

TEST(RemoteActionHelpers, AutoStashOnlyWhenSomethingIsStashed) {
  RemoteRepository repo;
  EXPECT_EQ(auto_stash_for_pull(repo.path(), "main").value(), std::nullopt);
  testing::write_file(repo.path() / "untracked.txt", "u\n");
  const auto stash = auto_stash_for_pull(repo.path(), "main").value();
  ASSERT_TRUE(stash);
  EXPECT_EQ(repo.stash_list(), *stash + " On main: Quorvanta auto-stash before fast-forwarding main\n");
  EXPECT_FALSE(std::filesystem::exists(repo.path() / "untracked.txt"));
}

}  // namespace
}  // namespace quorvanta::remote_actions
