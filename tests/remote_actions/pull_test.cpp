// The planned pull of the checked-out branch, through the commands.

#include <gtest/gtest.h>

#include <csignal>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "git_command/run_origin.hpp"
#include "git_operation_log/git_operation_log.hpp"
#include "process_environment/discovery_cache.hpp"
#include "remote_actions/pull.hpp"
#include "remote_actions/remote_change_probes.hpp"
#include "remote_actions/remote_repository.hpp"
#include "remote_actions/remote_test_texts.hpp"
#include "support/scoped_environment.hpp"
#include "support/stand_in.hpp"

namespace quorvanta::remote_actions {
namespace {

using namespace std::chrono_literals;
using testing::RemoteRepository;
using testing::kRemoteChangeUndoBarrier;
using testing::remote_tag_cache_marked;
using testing::seed_remote_tag_cache;

// Checks a pull made in two steps: plan_pull describes the checked-out branch, and execute_pull
// gets the plan's head, upstream and upstream target back and refuses when they no longer fit the
// repository. A test arranges a repository, often by publishing a commit to origin and fetching
// it, then plans, executes and compares the head, the stash list, the logged Git commands and the
// answer to undo. Local changes travel through an auto-stash, so much of the checking is about
// where that stash ends up. The cancel tests run the pull on a second thread and stop it through
// its entry in the operation log.
class PlannedPull : public ::testing::Test {
 protected:
  Json plan() { return repo.ok("plan_pull"); }
  // Sends back just the three values that tie the execution to the plan. A test plays a stale
  // review by altering `head`, `upstream` or `upstreamTarget` in the plan before it calls this.
  commands::Answer execute(const Json& plan) {
    return repo.call("execute_pull", {{"expectedHead", plan["head"]},
                                      {"expectedUpstream", plan["upstream"]},
                                      {"expectedUpstreamTarget", plan["upstreamTarget"]}});
  }

  RemoteRepository repo;
};

TEST_F(PlannedPull, FastForwardsAroundTheAutoStashAndRecordsTheBarrier) {
  const auto published = repo.publish("second");
  repo.git({"fetch", "-q", "origin"});
  // The file is staged once and then changed again, so the index and the working tree differ. A
  // plain pop would bring the changes back unstaged; it takes `--index` to stage them again.
  testing::write_file(repo.path() / "a.txt", "staged\n");
  repo.git({"add", "a.txt"});
  testing::write_file(repo.path() / "a.txt", "staged and more\n");
  testing::write_file(repo.path() / "new.txt", "untracked\n");
  seed_remote_tag_cache(repo.path());

  const auto reviewed = plan();
  // One published commit makes remoteAhead 1, and main has none of its own, so localAhead is 0.
  // Both local files are dirty, but the published commit changes neither, which leaves
  // touchedPaths empty.
  EXPECT_EQ(reviewed.dump(), Json({{"contractVersion", 1},
                                   {"branch", "main"},
                                   {"remote", "origin"},
                                   {"remoteBranch", "main"},
                                   {"upstream", "origin/main"},
                                   {"head", repo.first},
                                   {"upstreamTarget", published},
                                   {"localAhead", 0},
                                   {"remoteAhead", 1},
                                   {"dirtyPaths", {"a.txt", "new.txt"}},
                                   {"touchedPaths", Json::array()}})
                                 .dump());
  const auto result = execute(reviewed);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ((*result)["repository"]["head"]["commit"], published);
  EXPECT_NE((*result)["output"].get<std::string>().find("Fast-forward"), std::string::npos)
      << (*result)["output"];
  // The staged change is staged again, the rest unstaged, the stash gone.
  EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}), "a.txt\n");
  EXPECT_EQ(testing::read_file(repo.path() / "a.txt"), "staged and more\n");
  // Git drops a popped stash only when it applied cleanly, so an empty list also shows that the
  // changes went back without a conflict.
  EXPECT_EQ(repo.stash_list(), "");
  const auto commands = repo.logged();
  // The setup ran Git too, yet the log holds just the pull's own three commands. This has to be an
  // ASSERT, since the lines after it index into the list.
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(commands[0],
            "git stash push --include-untracked -m 'Quorvanta auto-stash before fast-forwarding main'");
  // The command line settles fast-forward and rebase itself, so a user's pull.rebase or pull.ff
  // setting cannot turn the pull into a merge or a rebase.
  EXPECT_EQ(commands[1], "git pull --progress --ff-only --no-rebase origin refs/heads/main");
  EXPECT_EQ(commands[2], "git stash pop --index 'stash@{0}'");
  EXPECT_TRUE(remote_tag_cache_marked(repo.path()));
  // A pull that moved the branch makes undo answer with the barrier text. Where the pull is
  // refused or fails, the tests below expect "there is nothing to undo" instead.
  EXPECT_EQ(repo.undo().error(), kRemoteChangeUndoBarrier);
}

TEST_F(PlannedPull, ALocalChangeThePullTouchesIsNamedAndItsStashKept) {
  repo.publish("second");
  repo.git({"fetch", "-q", "origin"});
  // The published commit adds a file of this same name. The auto-stash takes the untracked one
  // away, the pull brings the remote's, and the pop then finds the path taken, so the stash has to
  // stay.
  testing::write_file(repo.path() / "published.txt", "my own\n");
  testing::write_file(repo.path() / "mine.txt", "mine\n");
  const auto reviewed = plan();
  // The touched paths are the dirty ones that the pull would also change: mine.txt is dirty as
  // well but is not part of the published commit.
  EXPECT_EQ(reviewed["touchedPaths"], Json::array({"published.txt"}));

  const auto result = execute(reviewed);
  // The branch did move, so the answer is a success that carries the kept stash, not an error.
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ((*result)["keptStash"],
            Json({{"reference", "stash@{0}"},
                  {"message", "On main: Quorvanta auto-stash before fast-forwarding main"},
                  {"commit", repo.git({"rev-parse", "stash@{0}"}).substr(0, 40)},
                  {"anotherStashStored", false}}));
  EXPECT_EQ(repo.git({"stash", "list", "--format=%gs"}),
            "On main: Quorvanta auto-stash before fast-forwarding main\n");
  // The working tree has the remote's content; the user's "my own" now has to come from the kept
  // stash.
  EXPECT_EQ(testing::read_file(repo.path() / "published.txt"), "second\n");
}

TEST_F(PlannedPull, RefusalsChangeNothing) {
  const auto published = repo.publish("second");
  repo.git({"fetch", "-q", "origin"});
  // Gives the pull something to stash, so that a refusal coming after the stash step would show up
  // in the log.
  testing::write_file(repo.path() / "dirty.txt", "local\n");
  const auto reviewed = plan();
  const auto before = repo.state();

  struct Case {
    std::string name;
    std::function<Json()> arrange;  // answers the values sent back
    std::string refusal;
  };
  // The cases alter the plan that is sent back and leave the repository alone, which is why one
  // `before` serves them all. The moved head names a real commit, the one published, so it is
  // refused for not being the current head and not for being unknown.
  const std::vector<Case> cases = {
      {"moved head",
       [&] {
         auto moved = reviewed;
         moved["expectedHead"] = published;
         moved["head"] = published;
         return moved;
       },
       "branch state changed; review the pull action again"},
      {"other upstream",
       [&] {
         auto other = reviewed;
         other["upstream"] = "origin/other";
         return other;
       },
       "branch state changed; review the pull action again"},
      {"upstream target unknown",
       [&] {
         auto none = reviewed;
         none["upstreamTarget"] = nullptr;
         return none;
       },
       "branch state changed; review the pull action again"},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(execute(test.arrange()).error(), test.refusal) << test.name;
    EXPECT_EQ(repo.state(), before) << test.name;
  }
  // Empty even of a stash push: the comparison with the reviewed values comes before the first
  // logged command.
  EXPECT_TRUE(repo.logged().empty());
  EXPECT_EQ(repo.undo().error(), "there is nothing to undo");
}

// Plans and executes with nothing in between, so the reviewed values fit and the outcome comes
// from the pull's own rules. The plan has to succeed; a state that plan_pull refuses cannot go
// through here.
commands::Answer execute_reviewed(RemoteRepository& repo) {
  const auto plan = repo.ok("plan_pull");
  return repo.call("execute_pull", {{"expectedHead", plan["head"]},
                                    {"expectedUpstream", plan["upstream"]},
                                    {"expectedUpstreamTarget", plan["upstreamTarget"]}});
}

TEST(PlannedPullStates, ThatAreNoPull) {
  struct Case {
    std::string name;
    std::function<void(RemoteRepository&)> arrange;
    std::string refusal;  // of the execution, or of the plan when `planned` is false
    // False for the states without a branch or an upstream to describe, where plan_pull itself
    // refuses and there is nothing to execute.
    bool planned = true;
  };
  const std::vector<Case> cases = {
      {"only ahead", [](RemoteRepository& repo) { repo.commit("local", {{"l.txt", "1\n"}}); },
       "the current branch is already up to date"},
      {"ahead and behind",
       [](RemoteRepository& repo) {
         // One commit on each side: the remote's is fetched before the local one is made, so
         // neither branch contains the other and a fast-forward is impossible.
         repo.publish("remote");
         repo.git({"fetch", "-q", "origin"});
         repo.commit("local", {{"l.txt", "1\n"}});
       },
       "pull requires a fast-forward; push or reconcile local commits first"},
      {"never fetched",
       [](RemoteRepository& repo) {
         // Points the upstream at a branch that has no remote-tracking ref here. The plan is still
         // made, and the refusal comes from the execution.
         repo.git({"config", "branch.main.merge", "refs/heads/elsewhere"});
       },
       "the current branch is already up to date"},
      {"no upstream",
       [](RemoteRepository& repo) { repo.git({"branch", "-q", "--unset-upstream"}); },
       "the current branch has no remote upstream configured", false},
      {"detached", [](RemoteRepository& repo) { repo.git({"checkout", "-q", "--detach"}); },
       "detached HEAD does not have a branch to sync", false},
  };
  for (const auto& test : cases) {
    // A fresh repository for each case, because the arrangements change configuration, commits and
    // the checkout.
    RemoteRepository repo;
    test.arrange(repo);
    if (!test.planned) {
      EXPECT_EQ(repo.refused("plan_pull"), test.refusal) << test.name;
      continue;
    }
    const auto before = repo.state();
    EXPECT_EQ(execute_reviewed(repo).error(), test.refusal) << test.name;
    EXPECT_EQ(repo.state(), before) << test.name;
  }
}

TEST(PlannedPullNames, AnUpstreamBranchNamedLikeAnOptionIsPulledAsABranch) {
  RemoteRepository repo;
  const auto marker = repo.root().path() / "ran";
  const auto command = repo.root().path() / "command";
  testing::write_script(command, "touch '" + marker.string() + "'\n");
  // Given to Git as a bare argument, this name would be read as the --upload-pack option. The
  // shell would then run the script and after it the real git-upload-pack, so the pull could still
  // look successful; the marker file is what tells the two apart. Written as refs/heads/ plus the
  // name, it no longer starts with dashes.
  const auto branch = "--upload-pack=" + command.string() + ";git-upload-pack";
  const auto published = repo.publish("second", branch);
  repo.git({"fetch", "-q", "origin"});
  repo.git({"config", "branch.main.merge", "refs/heads/" + branch});

  const auto result = execute_reviewed(repo);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ((*result)["repository"]["head"]["commit"], published);
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(PlannedPullNames, TheRemoteTrackingBranchIsReadByItsFullName) {
  RemoteRepository repo;
  const auto published = repo.publish("second");
  repo.git({"fetch", "-q", "origin"});
  // A local branch whose name is the upstream's short name.
  repo.git({"branch", "origin/main", repo.first});
  const auto plan = repo.ok("plan_pull");
  EXPECT_EQ(plan["upstreamTarget"], published);
  EXPECT_EQ(plan["remoteAhead"], 1);
}

// A submodule with changes of its own is reported by status, but `stash push`
// finds nothing to save; an older stash of the user's must stay where it is.
TEST(PlannedPullStash, NothingStashedLeavesAnOlderStashAlone) {
  RemoteRepository repo;
  const auto source = repo.root().path() / "module";
  repo.git({"init", "-q", "-b", "main", source.string()});
  repo.git_in(source, {"commit", "-q", "--allow-empty", "-m", "module"});
  testing::write_file(source / "m.txt", "1\n");
  repo.git_in(source, {"add", "m.txt"});
  repo.git_in(source, {"commit", "-q", "-m", "m"});
  // Newer Git versions refuse to clone a submodule from a local path unless the file protocol is
  // allowed, so it is allowed for this one command.
  repo.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", source.string(), "sub"});
  repo.git({"commit", "-q", "-m", "submodule"});
  // The submodule commit goes to origin and into the other clone before anything is published, so
  // that the new commit builds on it and main can still fast-forward.
  repo.git({"push", "-q", "origin", "main"});
  repo.git_in(repo.other, {"pull", "-q", "--ff-only"});
  const auto published = repo.publish("second");
  repo.git({"fetch", "-q", "origin"});

  testing::write_file(repo.path() / "a.txt", "older\n");
  repo.git({"stash", "push", "-q", "-m", "older"});
  const auto stashes = repo.stash_list();
  // Changes a tracked file inside the module. Status of the outer repository then lists `sub` as
  // dirty, while a stash made there does not save the module's files.
  testing::write_file(repo.path() / "sub" / "m.txt", "changed in the module\n");
  ASSERT_EQ(repo.ok("plan_pull")["dirtyPaths"], Json({"sub"}));

  const auto result = execute_reviewed(repo);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ((*result)["repository"]["head"]["commit"], published);
  // A pop that trusted stash@{0} without checking that a stash had been made would take the older
  // one: the list would shrink and a.txt would read "older".
  EXPECT_EQ(repo.stash_list(), stashes);
  EXPECT_EQ(testing::read_file(repo.path() / "a.txt"), "1\n");
}

TEST(PlannedPullStash, AFailedPullThatCannotReapplyTheStashSaysSoAndKeepsIt) {
  RemoteRepository repo;
  repo.publish("second");
  repo.git({"fetch", "-q", "origin"});
  testing::write_file(repo.path() / "new.txt", "mine\n");
  // The remote side fails, after leaving a file where the stash must go back.
  const auto command = repo.root().path() / "upload-pack";
  // The script runs while the user's new.txt lies in the stash. It puts another file at that path
  // and then fails the fetch, so both the pull and the pop after it go wrong.
  testing::write_script(command,
                        "printf 'theirs\\n' > '" + (repo.path() / "new.txt").string() + "'\nexit 1\n");
  repo.git({"config", "remote.origin.uploadpack", command.string()});

  const auto result = execute_reviewed(repo);
  ASSERT_FALSE(result);
  // The message carries both failures in order, the pull's own first and then the stash that could
  // not be put back.
  EXPECT_TRUE(result.error().starts_with("Git failed: ")) << result.error();
  EXPECT_NE(result.error().find("; could not reapply local changes; the auto-stash was retained: Git failed: "),
            std::string::npos)
      << result.error();
  EXPECT_NE(repo.stash_list().find("Quorvanta auto-stash before fast-forwarding main"),
            std::string::npos);
  // The branch did not move, so no barrier was recorded.
  EXPECT_EQ(repo.undo().error(), "there is nothing to undo");
}

// Cancels the pull running in `repository` once `ready` says so, repeating the
// cancel until it finds the run: the log entry appears a moment before the
// run's cancel flag is registered.
bool cancel_running_pull(RemoteRepository& repo, const std::function<bool()>& ready) {
  // 1,500 attempts with a pause of 20 ms give the pull about 30 s to appear before the caller is
  // told that it did not.
  for (int attempt = 0; attempt < 1500; ++attempt) {
    if (ready()) {
      for (const auto& entry : git_operation_log::query(repo.path())) {
        // The auto-stash commands are logged as well, so the entry is picked by its command. Any
        // answer but true means that the cancel did not take, and the search goes on.
        if (!entry.completed && entry.command.starts_with("git pull") &&
            repo.call("cancel_git_operation", {{"id", entry.id}}) == Json(true)) {
          return true;
        }
      }
    }
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// Ends the process whose pid `pid_file` holds, if any: a pull whose cancel
// never found it would otherwise wait on its 1,000 s sleep, and the test
// would end as CTest's timeout instead of saying why.
void end_lingering(const std::filesystem::path& pid_file) {
  const std::string pid = testing::read_file(pid_file);
  if (!pid.empty()) ::kill(std::stoi(pid), SIGKILL);
}

// The pull as the user's command runs it: the repository's own settings
// (here its upload-pack) hold.
std::future<Result<RemoteActionResult>> pull_as_the_user(RemoteRepository& repo, const Json& plan) {
  // The plan is copied into the thread, but the repository is held by reference and must outlive
  // the future. A future from std::async waits in its destructor until the pull has ended. The
  // plan's three values must be strings, so a plan without an upstream target cannot be used here.
  return std::async(std::launch::async, [&repo, plan] {
    const git_command::ActingFor acting(git_command::RunOrigin::User);
    return execute_pull(repo.path(), plan["head"].get<std::string>(),
                        plan["upstream"].get<std::string>(),
                        plan["upstreamTarget"].get<std::string>());
  });
}

TEST(PlannedPullCancel, ACancelledPullPutsTheLocalChangesBack) {
  RemoteRepository repo;
  repo.publish("second");
  repo.git({"fetch", "-q", "origin"});
  testing::write_file(repo.path() / "a.txt", "local\n");
  const auto plan = repo.ok("plan_pull");
  const auto before = repo.state();
  // The remote never answers: the pull is still fetching when it is cancelled.
  const auto command = repo.root().path() / "upload-pack";
  const auto lingering = repo.root().path() / "upload-pack.pid";
  testing::write_script(command, "echo $$ > '" + lingering.string() + "'\nexec sleep 1000\n");
  repo.git({"config", "remote.origin.uploadpack", command.string()});

  auto pull = pull_as_the_user(repo, plan);
  // No further condition is needed: the pull cannot finish by itself, so finding its log entry is
  // enough.
  const bool cancelled = cancel_running_pull(repo, [] { return true; });
  // Has to come before the ASSERT. Leaving the test early destroys the future, which would wait
  // for the sleeping remote.
  if (!cancelled) end_lingering(lingering);
  ASSERT_TRUE(cancelled) << "the cancel never found the running pull";
  const auto result = pull.get();
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().message().starts_with("Git operation cancelled."))
      << result.error().message();
  // `before` was taken without this setting, so it goes before the states are compared.
  repo.git({"config", "--unset", "remote.origin.uploadpack"});
  EXPECT_EQ(repo.state(), before);
  EXPECT_EQ(repo.undo().error(), "there is nothing to undo");
}

// Git moved the branch and the cancel came while its process was still there:
// the pull stands, the changes are back, and the answer says so.
TEST(PlannedPullCancel, ACancelAfterTheBranchMovedAnswersWithThePull) {
  RemoteRepository repo;
  const auto published = repo.publish("second");
  repo.git({"fetch", "-q", "origin"});
  testing::write_file(repo.path() / "a.txt", "local\n");
  const auto plan = repo.ok("plan_pull");
  // A Git that lingers once its pull is done.
  const auto done = repo.root().path() / "pull-done";
  const auto git = repo.root().path() / "bin" / "git";
  // Passes every call on to the real Git and keeps its exit status. Only a call with the separate
  // word `pull` lingers afterwards; the auto-stash commands have no such word and return at once.
  // The pid is written to a temporary name and then renamed, so the file appears complete, and not
  // before the pull is done.
  testing::write_script(git, "/usr/bin/git \"$@\"\nstatus=$?\n"
                             "case \" $* \" in *\" pull \"*) echo $$ > '" + done.string() +
                                 ".tmp'; mv '" + done.string() + ".tmp' '" + done.string() +
                                 "'; exec sleep 1000;; esac\nexit $status\n");
  testing::ScopedEnvironment environment;
  environment.set("QUORVANTA_GIT", git.string());
  // Follows each change of QUORVANTA_GIT in this test, so that Git is looked up again under the
  // new value.
  discovery_cache::advance();

  auto pull = pull_as_the_user(repo, plan);
  // Waits for the file because an earlier cancel would stop the pull before the branch moved,
  // which is the case tested above.
  const bool cancelled = cancel_running_pull(repo, [&] { return std::filesystem::exists(done); });
  if (!cancelled) end_lingering(done);
  ASSERT_TRUE(cancelled) << "the cancel never found the lingering pull";
  const auto result = pull.get();
  // Comes after get(), since the pull still needs Git to pop the stash once its own process has
  // been cancelled.
  environment.unset("QUORVANTA_GIT");
  discovery_cache::advance();
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(result->output.find("cancelled"), std::string::npos) << result->output;
  EXPECT_EQ(repo.git({"rev-parse", "main"}).substr(0, 40), published);
  EXPECT_EQ(testing::read_file(repo.path() / "a.txt"), "local\n");
  EXPECT_EQ(repo.stash_list(), "");
}

}  // namespace
}  // namespace quorvanta::remote_actions
