// Fetching every remote and the fast-forward of local branches after it.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "git_command/cancellable_registry.hpp"
#include "references/remote_tags.hpp"
#include "remote_actions/remote_repository.hpp"
#include "support/process_liveness.hpp"

namespace quorvanta::remote_actions {
namespace {

using namespace std::chrono_literals;
using testing::RemoteRepository;
using testing::trimmed;

// Moves origin's `branch` one commit on, from the other clone.
std::string advance(RemoteRepository& repo, const std::string& branch) {
  repo.git_in(repo.other, {"fetch", "-q", "origin"});
  repo.git_in(repo.other, {"checkout", "-q", "-B", "work", "origin/" + branch});
  // Content of its own each time: the parent's id.
  testing::write_file(repo.other / (branch + ".txt"), repo.git_in(repo.other, {"rev-parse", "HEAD"}));
  repo.git_in(repo.other, {"add", branch + ".txt"});
  repo.git_in(repo.other, {"commit", "-q", "-m", "advance " + branch});
  repo.git_in(repo.other, {"push", "-q", "origin", "HEAD:refs/heads/" + branch});
  return trimmed(repo.git_in(repo.other, {"rev-parse", "HEAD"}));
}

std::string at(const RemoteRepository& repo, const std::string& revision) {
  return trimmed(repo.git({"rev-parse", revision}));
}

TEST(FetchAllRemotes, FlagsByPruneAndTags) {
  RemoteRepository repo;
  struct Case {
    Json arguments;
    std::string flags;
  };
  const std::vector<Case> cases = {
      {Json::object(), " --prune"},
      {{{"prune", nullptr}, {"tags", "all"}}, " --prune --tags"},
      {{{"tags", "none"}}, " --prune --no-tags"},
      {{{"prune", false}}, ""},
      {{{"prune", false}, {"tags", {{"all", nullptr}}}}, " --tags"},
      {{{"prune", false}, {"tags", "none"}, {"automatic", nullptr}}, " --no-tags"},
  };
  for (const auto& test : cases) {
    repo.ok("fetch_all_remotes", test.arguments);
    EXPECT_EQ(repo.logged().back(), "git fetch --progress --all" + test.flags) << test.arguments.dump();
  }
  for (const auto& entry : git_operation_log::query(repo.path())) EXPECT_FALSE(entry.automatic);

  const auto refused = repo.refused("fetch_all_remotes", {{"tags", "some"}});
  EXPECT_NE(refused.find("unknown variant `some`"), std::string::npos) << refused;
  EXPECT_EQ(repo.logged().size(), cases.size());

  repo.git({"remote", "remove", "origin"});
  EXPECT_EQ(repo.refused("fetch_all_remotes"), "add a remote before fetching");
  EXPECT_EQ(repo.logged().size(), cases.size());
}

// The automatic fetch takes the remotes `fetch --all` takes: a remote the
// user keeps out of it (skipFetchAll, or the older skipDefaultUpdate, the last
// of the two deciding as in Git) is not fetched automatically either, even
// when it is out of reach; one taken back in is.
TEST(FetchAllRemotes, TheAutomaticFetchTakesTheRemotesFetchAllTakes) {
  RemoteRepository repo;
  repo.git({"remote", "add", "offline", (repo.root().path() / "missing-a.git").string()});
  repo.git({"remote", "add", "older", (repo.root().path() / "missing-b.git").string()});
  repo.git({"config", "remote.offline.skipFetchAll", "yes"});
  // Written without a value: Git reads it as true.
  std::ofstream(repo.path() / ".git" / "config", std::ios::app) << "[remote \"older\"]\n\tskipDefaultUpdate\n";
  const auto published = repo.publish("new");

  const auto automatic = repo.ok("fetch_all_remotes", {{"automatic", true}});
  EXPECT_EQ(at(repo, "origin/main"), published);
  for (const auto& command : repo.logged()) {
    EXPECT_EQ(command.find("offline"), std::string::npos) << command;
    EXPECT_EQ(command.find("older"), std::string::npos) << command;
  }
  // The user's Fetch leaves them out the same way.
  (void)repo.ok("fetch_all_remotes");

  repo.git({"config", "remote.older.skipFetchAll", "false"});
  const auto failed = repo.refused("fetch_all_remotes", {{"automatic", true}});
  EXPECT_NE(failed.find("missing-b.git"), std::string::npos) << failed;
  EXPECT_NE(repo.refused("fetch_all_remotes").find("missing-b.git"), std::string::npos);
}

// A remote the automatic fetch cannot reach while it sets aside one of the
// repository's own settings for that transport (a deploy key's SSH command,
// an internal server's unchecked certificate): the failure says which, and
// that the user's own Fetch honours it.
TEST(FetchAllRemotes, AFailedAutomaticFetchNamesTheRepositorysSettingsItSetAside) {
  RemoteRepository repo;
  repo.git({"remote", "add", "deploy", "ssh://127.0.0.1:1/r.git"});
  repo.git({"remote", "add", "internal", "https://127.0.0.1:1/r.git"});
  repo.git({"config", "core.sshCommand", "ssh -i deploy-key"});
  repo.git({"config", "http.sslVerify", "false"});
  repo.git({"config", "remote.internal.skipFetchAll", "true"});
  const auto ssh = repo.refused("fetch_all_remotes", {{"automatic", true}});
  EXPECT_NE(ssh.find("Automatic fetches set aside this repository's own core.sshCommand"),
            std::string::npos) << ssh;
  EXPECT_NE(ssh.find("your own Fetch honours it"), std::string::npos) << ssh;
  EXPECT_EQ(ssh.find("sslverify"), std::string::npos) << ssh;

  repo.git({"config", "remote.deploy.skipFetchAll", "true"});
  repo.git({"config", "remote.internal.skipFetchAll", "false"});
  const auto https = repo.refused("fetch_all_remotes", {{"automatic", true}});
  EXPECT_NE(https.find("this repository's own http.sslverify"), std::string::npos) << https;
  EXPECT_EQ(https.find("core.sshCommand"), std::string::npos) << https;
  // A failure that no such setting concerns says nothing of them.
  repo.git({"config", "--unset", "http.sslVerify"});
  const auto plain = repo.refused("fetch_all_remotes", {{"automatic", true}});
  EXPECT_EQ(plain.find("set aside"), std::string::npos) << plain;
}

TEST(FetchAllRemotes, MarksRemoteTagsUnlessTagsAreLeftOutEvenWhenTheFetchFails) {
  RemoteRepository repo;
  auto cache = references::remote_tag_cache();
  const auto key = references::remote_tag_cache_key(repo.path()).native();
  const auto seed = [&] {
    (*cache->lock())[key] = references::RemoteTagCacheEntry{{}, nullptr, std::chrono::steady_clock::now()};
  };
  const auto marked = [&] {
    return cache->lock()->at(key).refreshed_at < std::chrono::steady_clock::now() - 590s;
  };
  seed();
  repo.ok("fetch_all_remotes", {{"tags", "none"}});
  EXPECT_FALSE(marked());

  const auto command = repo.root().path() / "upload-pack";
  testing::write_script(command, "exit 1\n");
  repo.git({"config", "remote.origin.uploadpack", command.string()});
  repo.refused("fetch_all_remotes");
  EXPECT_TRUE(marked());
  seed();
  repo.refused("fetch_all_remotes", {{"tags", "none"}});
  EXPECT_FALSE(marked());
}

class AutomaticFastForward : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<std::string> push = {"push", "-q", "origin"};
    for (const auto* name : kBranches) push.push_back(std::string("main:refs/heads/") + name);
    repo.git(push);
    repo.git({"fetch", "-q", "origin"});
    for (const auto* name : kBranches) {
      repo.git({"branch", "-q", "--track", name, std::string("origin/") + name});
    }
    repo.add_worktree("elsewhere-tree", "elsewhere");
    repo.git({"checkout", "-q", "ahead"});
    repo.commit("local work", {{"local.txt", "1\n"}});
    repo.git({"checkout", "-q", "main"});
    repo.git({"tag", "dup"});
    // Moved on by a fetch of the user's, pulled, then reset back again.
    advance(repo, "back");
    repo.git({"fetch", "-q", "origin"});
    repo.git({"branch", "-f", "back", "origin/back"});
    repo.git({"branch", "-f", "back", repo.first});
    // Behind since an earlier fetch, which left it where its upstream was;
    // "again" is moved on once more by the coming fetch.
    advance(repo, "behind");
    advance(repo, "again");
    repo.git({"fetch", "-q", "origin"});
    for (const auto* name : {"again", "ahead", "dup", "elsewhere", "level", "main"}) advance(repo, name);
    repo.git_in(repo.origin, {"branch", "-D", "pruned"});
  }

  static constexpr const char* kBranches[] = {"again",     "ahead", "back",  "behind",
                                              "dup",       "elsewhere", "level", "pruned"};
  RemoteRepository repo;
};

TEST_F(AutomaticFastForward, MovesOnlyBranchesThatFellBehind) {
  testing::write_file(repo.path() / "untracked.txt", "u\n");
  const auto result = repo.ok("fetch_all_remotes", {{"automatic", true}});
  const auto output = result["output"].get<std::string>();
  EXPECT_TRUE(output.ends_with("\nFast-forwarded local branches: behind, level\n")) << output;
  EXPECT_EQ(at(repo, "behind"), at(repo, "origin/behind"));
  EXPECT_EQ(at(repo, "level"), at(repo, "origin/level"));
  for (const auto* name : {"again", "back", "dup", "elsewhere", "main", "pruned"}) {
    EXPECT_EQ(at(repo, std::string("refs/heads/") + name), repo.first) << name;
  }
  EXPECT_NE(at(repo, "ahead"), at(repo, "origin/ahead"));
  const auto commands = repo.logged();
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(commands[1], "git update-ref -m 'Quorvanta fetch: Fast-forward' refs/heads/behind " +
                             at(repo, "behind") + " " + repo.first);
  EXPECT_EQ(repo.git({"reflog", "-1", "--format=%gs", "refs/heads/level"}), "Quorvanta fetch: Fast-forward\n");
  for (const auto& entry : git_operation_log::query(repo.path())) EXPECT_TRUE(entry.automatic);
  EXPECT_EQ(repo.undo().error(), "there is nothing to undo");

  // With a clean working tree the checked-out branch follows too.
  std::filesystem::remove(repo.path() / "untracked.txt");
  const auto clean = repo.ok("fetch_all_remotes");
  EXPECT_TRUE(clean["output"].get<std::string>().ends_with("Fast-forwarded local branches: main\n"))
      << clean["output"];
  // The move names the branch, and the files follow from its old commit.
  const auto moves = repo.logged();
  ASSERT_GE(moves.size(), 2u);
  EXPECT_EQ(moves[moves.size() - 2], "git update-ref -m 'Quorvanta fetch: Fast-forward' refs/heads/main " +
                                         at(repo, "origin/main") + " " + repo.first);
  EXPECT_EQ(moves.back(), "git read-tree -u -m " + repo.first + " " + at(repo, "origin/main"));
  EXPECT_EQ(clean["repository"]["head"]["commit"], at(repo, "origin/main"));
  for (const auto* moved : {"refs/heads/main", "HEAD"}) {
    EXPECT_EQ(repo.git({"reflog", "-1", "--format=%gs", moved}), "Quorvanta fetch: Fast-forward\n") << moved;
  }
}


// A file that arrives through a filter (Git LFS's smudge, say), which the
// program's own runs do not start: the automatic fetch leaves the
// checked-out branch and its files where they are and says why; the user's
// Fetch moves it. The attributes that count are those of the arriving commit.
TEST_F(AutomaticFastForward, LeavesTheCheckedOutBranchToTheUserWhereAnArrivingFileNeedsAFilter) {
  repo.git({"config", "filter.own.smudge", "cat"});
  // A filter configured but named by no arriving file: the branch follows.
  const auto plain = repo.ok("fetch_all_remotes", {{"automatic", true}});
  EXPECT_TRUE(plain["output"].get<std::string>().ends_with("Fast-forwarded local branches: behind, level, main\n"))
      << plain["output"];
  EXPECT_EQ(at(repo, "refs/heads/main"), at(repo, "origin/main"));

  const auto level = at(repo, "refs/heads/main");
  testing::write_file(repo.other / ".gitattributes", "*.bin filter=own\n");
  testing::write_file(repo.other / "data.bin", "data\n");
  repo.git_in(repo.other, {"add", ".gitattributes", "data.bin"});
  repo.git_in(repo.other, {"commit", "-q", "-m", "data"});
  repo.git_in(repo.other, {"push", "-q", "origin", "HEAD:refs/heads/main"});

  const auto automatic = repo.ok("fetch_all_remotes", {{"automatic", true}});
  EXPECT_TRUE(automatic["output"].get<std::string>().ends_with(
      "fetched; `main` not fast-forwarded: it is behind refs/remotes/origin/main, and data.bin "
      "arrives through the filter `own`, which only your own Pull runs\n"))
      << automatic["output"];
  EXPECT_EQ(at(repo, "refs/heads/main"), level);
  EXPECT_FALSE(std::filesystem::exists(repo.path() / "data.bin"));

  const auto started = repo.ok("fetch_all_remotes");
  EXPECT_TRUE(started["output"].get<std::string>().ends_with("Fast-forwarded local branches: main\n"))
      << started["output"];
  EXPECT_EQ(at(repo, "refs/heads/main"), at(repo, "origin/main"));
  EXPECT_EQ(testing::read_file(repo.path() / "data.bin"), "data\n");
}


// A fetch the user cancels ends with its whole process group at once (the
// program Git started for the remote included) and says it was cancelled.
TEST(FetchAllRemotes, ACancelEndsTheWholeRunAndSaysCancelled) {
  RemoteRepository repo;
  const auto pid_file = repo.root().path() / "upload-pack.pid";
  const auto script = repo.root().path() / "stalled-upload-pack";
  testing::write_script(script, "echo $$ > '" + pid_file.string() + "'\nexec sleep 60\n");
  repo.git({"config", "remote.origin.uploadpack", script.string()});
  std::thread canceller([&] {
    while (!std::filesystem::exists(pid_file) || !git_command::cancel_cancellable_operations(repo.path())) {
      std::this_thread::sleep_for(20ms);
    }
  });
  const auto refusal = repo.refused("fetch_all_remotes");
  canceller.join();
  EXPECT_TRUE(refusal.starts_with("Git operation cancelled.")) << refusal;
  // Ended, or a zombie left for whoever adopted it to reap.
  const auto pid = std::stoi(testing::read_file(pid_file));
  EXPECT_TRUE(testing::process_ends(pid)) << "the remote's program still runs";
  const auto entries = git_operation_log::query(repo.path());
  ASSERT_FALSE(entries.empty());
  EXPECT_TRUE(entries.back().output.starts_with("Git operation cancelled.")) << entries.back().output;
}

}  // namespace
}  // namespace quorvanta::remote_actions
