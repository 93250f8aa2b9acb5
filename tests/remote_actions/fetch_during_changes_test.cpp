// A fetch acts on what is there when it moves a branch, not on what it read
// before the network: the branch it moves is the branch it names, a second
// automatic fetch does not start beside a running one, and a move Git
// refuses leaves the fetch answered.

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "remote_actions/fetch.hpp"
#include "remote_actions/gated_remote.hpp"
#include "remote_actions/remote_repository.hpp"

namespace quorvanta::remote_actions {
namespace {

using testing::GatedRemote;
using testing::RemoteRepository;
using testing::trimmed;

std::string target_of(const RemoteRepository& repo, const std::string& revision) {
  return trimmed(repo.git({"rev-parse", revision}));
}

// The user checks out another branch at the same commit while the fetch
// waits on the remote: the fetch moves `main`, names `main`, and leaves the
// branch now checked out, and its files, where they were.
TEST(FetchDuringChanges, MovesTheBranchItNamesWhenAnotherIsCheckedOutMeanwhile) {
  for (const bool automatic : {false, true}) {
    SCOPED_TRACE(automatic ? "automatic fetch" : "the user's Fetch");
    RemoteRepository repo;
    GatedRemote remote(repo);
    repo.git({"branch", "other"});
    const auto published = repo.publish("colleague");

    std::thread user([&] {
      EXPECT_TRUE(remote.wait_for_arrival());
      repo.git({"checkout", "-q", "other"});
      remote.let_through();
    });
    const auto answer = repo.ok("fetch_all_remotes", {{"automatic", automatic}});
    user.join();

    const auto output = answer["output"].get<std::string>();
    EXPECT_TRUE(output.ends_with("Fast-forwarded local branches: main\n")) << output;
    EXPECT_EQ(target_of(repo, "refs/heads/main"), published);
    EXPECT_EQ(target_of(repo, "refs/heads/other"), repo.first);
    EXPECT_EQ(trimmed(repo.git({"symbolic-ref", "HEAD"})), "refs/heads/other");
    EXPECT_FALSE(std::filesystem::exists(repo.path() / "published.txt"));
    EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
  }
}

// Left on `main`, the fetch moves it and its files with it.
TEST(FetchDuringChanges, MovesTheCheckedOutBranchWithItsFilesWhenHeadStillNamesIt) {
  RemoteRepository repo;
  const auto published = repo.publish("colleague");
  const auto answer = repo.ok("fetch_all_remotes", {{"automatic", true}});
  EXPECT_TRUE(answer["output"].get<std::string>().ends_with("Fast-forwarded local branches: main\n"));
  EXPECT_EQ(target_of(repo, "HEAD"), published);
  EXPECT_EQ(testing::read_file(repo.path() / "published.txt"), "colleague\n");
  EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
}

// A second automatic fetch of the repository while the first still waits on
// the remote does not start; once the first is done, the next one runs.
TEST(FetchDuringChanges, AnAutomaticFetchDoesNotStartWhileTheLastOneRuns) {
  RemoteRepository repo;
  GatedRemote remote(repo);
  repo.publish("colleague");
  std::expected<RemoteActionResult, RepositoryError> first = std::unexpected(RepositoryError::refused(""));
  std::thread running([&] {
    first = fetch_all_remotes(repo.path(), true, true, FetchTagMode::Normal);
  });
  ASSERT_TRUE(remote.wait_for_arrival());
  const auto second = repo.refused("fetch_all_remotes", {{"automatic", true}});
  remote.let_through();
  running.join();
  EXPECT_EQ(second, kAutomaticFetchStillRuns);
  ASSERT_TRUE(first) << first.error().message();
  const auto fetches = std::ranges::count_if(
      repo.logged(), [](const std::string& command) { return command.starts_with("git fetch"); });
  EXPECT_EQ(fetches, 1);

  repo.publish("again");
  remote.reset();
  remote.let_through();
  repo.ok("fetch_all_remotes", {{"automatic", true}});
  EXPECT_EQ(target_of(repo, "main"), target_of(repo, "origin/main"));
}

// The fetch fetched; only the move of the checked-out branch failed (its
// new file's required filter fails): the answer says so, the branch and
// its files stay where they were.
TEST(FetchDuringChanges, AFailedFastForwardAnswersThatTheFetchFetched) {
  RemoteRepository repo;
  repo.git({"config", "filter.broken.smudge", "false"});
  repo.git({"config", "filter.broken.required", "true"});
  testing::write_file(repo.other / ".gitattributes", "*.bin filter=broken\n");
  testing::write_file(repo.other / "data.bin", "data\n");
  repo.git_in(repo.other, {"add", ".gitattributes", "data.bin"});
  const auto published = repo.publish("with data");

  const auto answer = repo.ok("fetch_all_remotes");
  const auto output = answer["output"].get<std::string>();
  EXPECT_NE(output.find("\nfetched; `main` not fast-forwarded: "), std::string::npos) << output;
  EXPECT_NE(output.find("broken"), std::string::npos) << output;
  EXPECT_EQ(output.find("Fast-forwarded"), std::string::npos) << output;
  EXPECT_EQ(target_of(repo, "origin/main"), published);
  EXPECT_EQ(target_of(repo, "main"), repo.first);
  EXPECT_FALSE(std::filesystem::exists(repo.path() / "data.bin"));
}

}  // namespace
}  // namespace quorvanta::remote_actions
