// A worktree at a pull request's head, end to end with real Git: a local
// bare repository holding refs/pull/7/head is the remote
// git@github.com:o/r.git, reached through the SSH program role and a
// stand-in `ssh` that runs the remote command against it.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "git_operation_log/git_operation_log.hpp"
#include "process_environment/discovery_cache.hpp"
#include "repository/repository_app.hpp"
#include "support/git_fixture.hpp"
#include "support/git_output.hpp"
#include "support/scoped_environment.hpp"
#include "support/ssh_stand_in.hpp"
#include "support/process_scopes.hpp"
#include "support/stand_in.hpp"
#include "tool_configuration/tool_configuration.hpp"

namespace quorvanta::hosting {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::trimmed;

// Also the answer when the requested head is the right commit written in upper case.
constexpr std::string_view kChanged =
    "The pull request changed while opening its worktree. Refresh the details and try again.";
constexpr std::string_view kNoRemote =
    "Open a local repository with a matching GitHub fetch remote first.";

class PullRequestWorktree : public ::testing::Test {
 protected:
  // Leaves a bare repository whose pull request head is reachable only through refs/pull/7/head,
  // and a clone that has never seen that commit. The GitHub address is set last; the pushes before
  // it use the bare repository's path.
  void SetUp() override {
    base_ = repo_.commit("first", {{"a.txt", "1\n"}});
    // The place under root_ matters: the `ssh` script changes to SSH_ROOT before it runs the
    // remote command, so the remote's relative path o/r.git leads here.
    const auto bare = root_ / "o/r.git";
    repo_.git({"init", "-q", "--bare", bare.string()});
    repo_.git({"push", "-q", bare.string(), "main"});
    // The pull request's head is made elsewhere, so the clone lacks it until fetched.
    const auto contributor = root_ / "contributor";
    repo_.git({"clone", "-q", bare.string(), contributor.string()});
    testing::write_file(contributor / "b.txt", "2\n");
    git_in(contributor, {"add", "b.txt"});
    git_in(contributor, {"commit", "-q", "-m", "pull request"});
    head_ = trimmed(git_in(contributor, {"rev-parse", "HEAD"}));
    // The branch just carries the commit into the bare repository, because update-ref can name
    // only an object that is there. Once the pull ref holds the commit, the branch is removed so
    // that an ordinary fetch of branches would not bring it.
    git_in(contributor, {"push", "-q", bare.string(), "HEAD:refs/heads/contribution"});
    git_in(bare, {"update-ref", "refs/pull/7/head", head_});
    git_in(bare, {"update-ref", "-d", "refs/heads/contribution"});
    repo_.git({"remote", "add", "origin", "git@github.com:o/r.git"});

    // The arguments are logged before anything else, so a missing ssh-calls file proves that `ssh`
    // was never started. A file named "slow" makes the connection hang until it is ended from
    // outside.
    testing::use_ssh_stand_in(environment_, root_,
                              "printf '%s\\n' \"$@\" >> \"$SSH_ROOT/ssh-calls\"\n"
                              "if [ -e \"$SSH_ROOT/slow\" ]; then exec sleep 1000; fi\n"
                              "cd \"$SSH_ROOT\" && " + std::string(testing::kRunRemoteCommand))
        .set("SSH_ROOT", root_.string());
    discovery_cache::advance();  // programs are looked up on this PATH
  }

  // The repository is given as O/R while the remote says o/r, so each successful call also shows
  // that the match ignores letter case.
  commands::Answer create(Json changes = Json::object()) {
    Json arguments = {{"path", repo_.path().string()},
                      {"repository", "O/R"},
                      {"number", 7},
                      {"headSha", head_},
                      {"parent", root_.string()},
                      {"directoryName", "pr-7"}};
    arguments.update(changes);
    return app_.call("create_hosting_pr_worktree", arguments);
  }

  std::string git_in(const fs::path& directory, std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), {"-C", directory.string()});
    return repo_.git(arguments);
  }
  // Commands come oldest first: the tests expect the fetch ahead of the worktree command and read
  // front() as the first fetch.
  std::vector<std::string> logged() const {
    std::vector<std::string> commands;
    for (const auto& entry : git_operation_log::query(repo_.path())) {
      commands.push_back(entry.command);
    }
    return commands;
  }
  // `git cat-file -e` reports a missing object by failing, which the fixture turns into an
  // exception. The suffix ^{commit} also demands that the id leads to a commit.
  bool has_object(const std::string& id) const {
    try {
      repo_.git({"cat-file", "-e", id + "^{commit}"});
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }

  testing::GitFixture repo_;
  testing::RepositoryApp app_;
  // Initialised from repo_, so it must stay declared after it. The canonical form has no symbolic
  // links, which lets the tests compare paths as text.
  fs::path root_ = fs::canonical(repo_.root().path());
  testing::ScopedEnvironment environment_;
  testing::ScopedToolConfiguration tool_configuration_scope_;
  std::string base_;
  std::string head_;
};

TEST_F(PullRequestWorktree, OpensTheFetchedHeadDetachedOrOnANewBranch) {
  // Without this the test could pass on a commit the clone already had, and would not show that
  // the fetch supplied it.
  ASSERT_FALSE(has_object(head_));
  const auto detached = create();
  ASSERT_TRUE(detached) << detached.error();
  const auto worktree = root_ / "pr-7";
  EXPECT_EQ((*detached)["contractVersion"], 1);
  EXPECT_EQ((*detached)["currentRepository"]["path"], worktree.string());
  EXPECT_EQ((*detached)["currentRepository"]["head"]["kind"], "detached");
  EXPECT_EQ(trimmed(git_in(worktree, {"rev-parse", "HEAD"})), head_);
  EXPECT_NE(app_.settings_text().find(worktree.string()), std::string::npos);
  // The fetch names no destination ref, and the worktree is added at a commit id instead of a
  // branch name, which is why its HEAD is detached.
  EXPECT_EQ(logged(), (std::vector<std::string>{
                          "git fetch --no-tags -- origin refs/pull/7/head",
                          "git worktree add -- " + worktree.string() + " " + head_}));
  // Only FETCH_HEAD records the fetch: no branch or tag of the clone moved.
  EXPECT_EQ(repo_.git({"for-each-ref", "--format=%(refname)"}), "refs/heads/main\n");

  const auto branched = create({{"directoryName", "pr-7-review"}, {"newBranch", "review-7"}});
  ASSERT_TRUE(branched) << branched.error();
  const auto review = root_ / "pr-7-review";
  EXPECT_EQ((*branched)["currentRepository"]["path"], review.string());
  // `git symbolic-ref` fails on a detached HEAD, so this also shows that the new branch is checked
  // out.
  EXPECT_EQ(trimmed(git_in(review, {"symbolic-ref", "HEAD"})), "refs/heads/review-7");
  EXPECT_EQ(trimmed(git_in(review, {"rev-parse", "HEAD"})), head_);
}

TEST_F(PullRequestWorktree, AHeadThatMovedCreatesNothingButKeepsTheFetch) {
  // The interface last saw another head, or wrote the same one in upper case.
  std::string upper = head_;
  // std::toupper is undefined for negative values other than EOF, hence the cast to unsigned char
  // first.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const auto& seen : {base_, upper}) {
    EXPECT_EQ(create({{"headSha", seen}}), std::unexpected(std::string(kChanged)));
  }
  EXPECT_FALSE(fs::exists(root_ / "pr-7"));
  // The fetch has to run before the head can be compared, and its objects stay after the refusal.
  EXPECT_TRUE(has_object(head_));
  // One fetch for each of the two attempts, and no worktree command.
  EXPECT_EQ(logged().size(), 2U);
  EXPECT_EQ(app_.settings_text().find("pr-7"), std::string::npos);
}

TEST_F(PullRequestWorktree, FetchesFromTheFirstMatchingFetchRemoteOnly) {
  // Now origin names another repository, and mirror matches through its push address alone, which
  // does not count.
  repo_.git({"remote", "set-url", "origin", "git@github.com:o/other.git"});
  repo_.git({"remote", "add", "mirror", (root_ / "elsewhere").string()});
  repo_.git({"remote", "set-url", "--push", "mirror", "git@github.com:o/r.git"});
  EXPECT_EQ(create(), std::unexpected(std::string(kNoRemote)));
  EXPECT_TRUE(logged().empty());
  // The refusal comes before any contact with the remote.
  EXPECT_FALSE(fs::exists(root_ / "ssh-calls"));

  // Both new remotes match, one in each address form. Alpha comes first by name as well as by
  // order of adding.
  repo_.git({"remote", "add", "alpha", "git@github.com:o/r.git"});
  repo_.git({"remote", "add", "beta", "ssh://git@github.com/o/r"});
  const auto answer = create();
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(logged().front(), "git fetch --no-tags -- alpha refs/pull/7/head");
}

TEST_F(PullRequestWorktree, ACancelledFetchAnswersItsErrorAndCreatesNothing) {
  testing::write_file(root_ / "slow", "");
  // create() blocks until its fetch ends, so it runs on another thread while this one looks for
  // the operation to cancel.
  auto answer = std::async(std::launch::async, [this] { return create(); });
  bool cancelled = false;
  // 1,500 attempts with pauses of 20 ms wait about 30 seconds for the fetch to appear. A cancel
  // that does not answer true is tried again in the next round.
  for (int attempt = 0; attempt < 1500 && !cancelled; ++attempt) {
    for (const auto& entry : git_operation_log::query(repo_.path())) {
      if (!entry.completed) {
        cancelled = app_.call("cancel_git_operation",
                              {{"path", repo_.path().string()}, {"id", entry.id}}) == Json(true);
      }
    }
    if (!cancelled) std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(cancelled);
  const auto result = answer.get();
  ASSERT_FALSE(result);
  // Just the beginning is fixed, so more text may follow it.
  EXPECT_TRUE(result.error().starts_with("Git operation cancelled.")) << result.error();
  EXPECT_FALSE(fs::exists(root_ / "pr-7"));
  EXPECT_EQ(app_.settings_text().find("pr-7"), std::string::npos);
}

}  // namespace
}  // namespace quorvanta::hosting
