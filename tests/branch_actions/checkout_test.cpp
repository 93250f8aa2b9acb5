#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "branch_actions/branch_repository.hpp"
#include "branch_actions/checkout.hpp"
#include "references/backward_dates_history.hpp"
#include "repository/inspection.hpp"
#include "support/git_output.hpp"
#include "support/intruding_git.hpp"

namespace quorvanta::branch_actions {
namespace {

using testing::BranchRepository;
using testing::read_file;
using testing::write_file;

// Branches in every relationship to their counterpart on "origin":
//   main         upToDate (c2 / c2)
//   behind       fastForward, remote 2 ahead (c0 / c2)
//   ahead        localAhead, local 1 ahead (c1 / c0)
//   diverged     diverged 1/1 (c2 / d1, d1 branching off c1)
//   remote-only  remoteOnly (none / c1)
class BranchCheckout : public ::testing::Test {
 protected:
  void SetUp() override {
    c0 = repo.commit("c0", {{"a.txt", "0\n"}});
    c1 = repo.commit("c1", {{"a.txt", "1\n"}});
    repo.git({"checkout", "-q", "-b", "side"});
    d1 = repo.commit("d1", {{"d.txt", "d\n"}});
    repo.git({"checkout", "-q", "main"});
    repo.git({"branch", "-q", "-D", "side"});
    c2 = repo.commit("c2", {{"a.txt", "2\n"}});
    repo.add_origin();
    repo.git({"push", "-q", "origin", c2 + ":refs/heads/behind", c0 + ":refs/heads/ahead",
              d1 + ":refs/heads/diverged", c1 + ":refs/heads/remote-only"});
    repo.git({"fetch", "-q", "origin"});
    repo.git({"branch", "behind", c0});
    repo.git({"branch", "ahead", c1});
    repo.git({"branch", "diverged", c2});
  }

  commands::Answer execute(const std::string& branch, const Json& remote, const Json& mode) {
    return repo.call("execute_branch_checkout",
                     {{"branch", branch}, {"remote", remote}, {"mode", mode}});
  }

  BranchRepository repo;
  std::string c0, c1, c2, d1;
};

TEST_F(BranchCheckout, PlansEveryRelationshipAndRefusesModesThatDoNotFit) {
  struct Case {
    std::string branch;
    Json remote;
    std::string relationship;
    std::uint64_t local_ahead;
    std::uint64_t remote_ahead;
    std::vector<std::string> refused_modes;
  };
  const std::vector<Case> cases = {
      {"ahead", nullptr, "localOnly", 0, 0, {"fastForward", "resetToRemote"}},
      {"remote-only", "origin", "remoteOnly", 0, 0, {"checkout", "fastForward", "resetToRemote"}},
      {"main", "origin", "upToDate", 0, 0, {"trackRemote", "resetToRemote"}},
      {"behind", "origin", "fastForward", 0, 2, {"checkout", "trackRemote", "resetToRemote"}},
      {"ahead", "origin", "localAhead", 1, 0, {"checkout", "trackRemote", "fastForward"}},
      {"diverged", "origin", "diverged", 1, 1, {"checkout", "trackRemote", "fastForward"}},
  };
  const auto before = repo.state();
  for (const auto& test : cases) {
    SCOPED_TRACE(test.branch + " " + test.relationship);
    const auto plan = repo.call("plan_branch_checkout", {{"branch", test.branch}, {"remote", test.remote}});
    ASSERT_TRUE(plan) << plan.error();
    EXPECT_EQ(plan->dump(), Json({{"contractVersion", 1},
                                  {"checkedOutWorktree", nullptr},
                                  {"branch", test.branch},
                                  {"remote", test.remote},
                                  {"relationship", test.relationship},
                                  {"localAhead", test.local_ahead},
                                  {"remoteAhead", test.remote_ahead},
                                  {"carriedPaths", Json::array()},
                                  {"touchedPaths", Json::array()}})
                                .dump());
    for (const auto& mode : test.refused_modes) {
      const auto refused = execute(test.branch, test.remote, mode);
      ASSERT_FALSE(refused) << mode;
      EXPECT_EQ(refused.error(), mode == "trackRemote" && test.remote.is_null()
                                     ? "tracking checkout requires a remote"
                                     : "branch state changed; review the checkout action again")
          << mode;
    }
  }
  EXPECT_EQ(repo.state(), before);
}

TEST_F(BranchCheckout, PlanRefusals) {
  struct Case {
    std::string branch;
    Json remote;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"absent", nullptr, "local branch `absent` does not exist"},
      {"main", "upstream", "remote `upstream` is not configured"},
      {"remote-only", "Origin", "remote `Origin` is not configured"},
      // The remote branch is looked up even though the local one exists.
      {"absent-remotely", "origin", "remote branch `origin/absent-remotely` does not exist"},
      {"bad..name", nullptr, "Git failed: fatal: 'bad..name' is not a valid branch name"},
  };
  repo.git({"branch", "absent-remotely"});
  const auto before = repo.state();
  for (const auto& test : cases) {
    const auto plan = repo.call("plan_branch_checkout", {{"branch", test.branch}, {"remote", test.remote}});
    ASSERT_FALSE(plan) << test.branch;
    EXPECT_EQ(plan.error(), test.error);
    const auto executed = execute(test.branch, test.remote, "checkout");
    ASSERT_FALSE(executed) << test.branch;
    EXPECT_EQ(executed.error(), test.error);
  }
  EXPECT_EQ(repo.state(), before);
}

TEST_F(BranchCheckout, FastForwardCarriesStagedUnstagedAndUntrackedChangesAcross) {
  write_file(repo.path() / "d.txt", "staged\n");
  repo.git({"add", "d.txt"});
  write_file(repo.path() / "d.txt", "staged then changed\n");
  write_file(repo.path() / "new.txt", "untracked\n");
  repo.git({"stash", "push", "-q", "-m", "older", "--", "d.txt"});
  write_file(repo.path() / "d.txt", "staged\n");
  repo.git({"add", "d.txt"});
  write_file(repo.path() / "d.txt", "staged then changed\n");
  // A change to a file the move passes through needs the stash.
  write_file(repo.path() / "a.txt", "mine\n");

  const auto result = execute("behind", "origin", "fastForward");
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ((*result)["contractVersion"], 1);
  EXPECT_EQ((*result)["stashed"], true);
  EXPECT_EQ((*result)["repository"]["head"]["name"], "behind");
  EXPECT_EQ(repo.id("HEAD"), c2);
  // One line per Git run that printed anything: switch, merge, pop.
  const std::string output = (*result)["output"];
  EXPECT_NE(output.find("Switched to branch 'behind'"), std::string::npos) << output;
  EXPECT_NE(output.find("Fast-forward"), std::string::npos) << output;
  EXPECT_EQ(output.find("\n\n"), std::string::npos) << output;

  EXPECT_EQ(repo.git({"show", ":d.txt"}), "staged\n");
  EXPECT_EQ(read_file(repo.path() / "d.txt"), "staged then changed\n");
  EXPECT_EQ(read_file(repo.path() / "new.txt"), "untracked\n");
  EXPECT_EQ(read_file(repo.path() / "a.txt"), "mine\n");
  EXPECT_EQ(repo.git({"stash", "list", "--format=%gs"}), "On main: older\n");
}

// The repository as a fresh opening reads it.
Json opened_again(const BranchRepository& repo) {
  const auto summary = repository::open_repository(repo.path());
  if (!summary) return summary.error().message();
  const auto json = repository::write_json(*summary);
  return json ? *json : Json(json.error());
}

// Every working-tree file ten seconds older than now, and the index written
// again after Git compared them: its stat data are then exact and no entry is
// as new as the index.
void settle_files(const BranchRepository& repo) {
  const auto past = std::filesystem::file_time_type::clock::now() - std::chrono::seconds(10);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(repo.path())) {
    if (entry.path().filename() == ".git") continue;
    if (entry.path().string().find("/.git/") != std::string::npos) continue;
    if (entry.is_regular_file()) std::filesystem::last_write_time(entry.path(), past);
  }
  repo.git({"update-index", "-q", "--refresh"});
}

// Local changes away from every file the move changes are carried by Git
// itself, without a stash; one that meets such a file, an untracked file the
// target brings, or a file where the target needs a directory is stashed.
//   main           c0: a.txt, b.txt
//   other          c0 + a.txt changed, d.txt and dir/x.txt added
//   origin/other   other + a.txt changed again, e.txt added (fastForward)
//   origin/fresh   the same commit, no local branch (remoteOnly)
// The history every case of the carry test starts from (see there), made once
// in `base`: a copy of it costs less than the Git runs that make it.
void build_carry_history(BranchRepository& base) {
  base.commit("c0", {{"a.txt", "0\n"}, {"b.txt", "b\n"}});
  base.add_origin();
  base.git({"checkout", "-q", "-b", "other"});
  base.commit("c1", {{"a.txt", "1\n"}, {"d.txt", "d\n"}, {"dir/x.txt", "x\n"}});
  const auto remote_tip = base.commit("c2", {{"a.txt", "2\n"}, {"e.txt", "e\n"}});
  base.git({"push", "-q", "origin", remote_tip + ":refs/heads/other", remote_tip + ":refs/heads/fresh"});
  base.git({"fetch", "-q", "origin"});
  base.git({"reset", "-q", "--hard", "HEAD~1"});
  base.git({"checkout", "-q", "main"});
}

// Each case twice: as written, where every file is as new as the index (Git
// compares their contents), and with the files older than the index and their
// stat data refreshed ("settled"), where the stat data decide.
class BranchCheckoutCarrying : public ::testing::TestWithParam<bool> {};

TEST_P(BranchCheckoutCarrying, GitCarriesChangesTheMoveDoesNotMeetAndTheRestAreStashed) {
  const bool settled = GetParam();
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> files;  // written before
    std::vector<std::pair<std::string, std::string>> staged;  // "staged" added, then written
    std::vector<std::pair<std::string, std::string>> added;   // written and added as they are
    std::string branch;
    Json remote;
    std::string mode;
    bool stashed;
  };
  const std::vector<Case> cases = {
      {"apart", {{"b.txt", "changed\n"}, {"new.txt", "untracked\n"}}, {}, {}, "other", nullptr, "checkout", false},
      {"apart, staged", {}, {{"b.txt", "b\n"}}, {}, "other", nullptr, "checkout", false},
      {"apart, fast-forward", {{"b.txt", "changed\n"}}, {}, {}, "other", "origin", "fastForward", false},
      {"apart, tracking", {{"new.txt", "untracked\n"}}, {}, {}, "fresh", "origin", "trackRemote", false},
      {"same file", {{"a.txt", "mine\n"}}, {}, {}, "other", nullptr, "checkout", true},
      {"same file, staged only", {}, {{"a.txt", "staged\n"}}, {}, "other", nullptr, "checkout", true},
      {"untracked file the target brings", {{"d.txt", "mine\n"}}, {}, {}, "other", nullptr, "checkout", true},
      {"file where a directory comes", {{"dir", "mine\n"}}, {}, {}, "other", nullptr, "checkout", true},
      {"only the fast-forward brings it", {{"e.txt", "mine\n"}}, {}, {}, "other", "origin", "fastForward", true},
      {"same file, staged as it is", {}, {}, {{"a.txt", "staged\n"}}, "other", nullptr, "checkout", true},
  };
  BranchRepository base;
  build_carry_history(base);
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name + (settled ? ", settled" : ""));
    BranchRepository repo;
    // The working tree and Git directory of `base` (its remote stays where
    // it is); the index is refreshed as the checkout that made them left it.
    std::filesystem::remove_all(repo.path());
    std::filesystem::copy(base.path(), repo.path(), std::filesystem::copy_options::recursive);
    repo.git({"update-index", "-q", "--refresh"});
    for (const auto& [name, content] : test.files) write_file(repo.path() / name, content);
    for (const auto& [name, content] : test.staged) {
      write_file(repo.path() / name, "staged\n");
      repo.git({"add", "--", name});
      write_file(repo.path() / name, content);
    }
    for (const auto& [name, content] : test.added) {
      write_file(repo.path() / name, content);
      repo.git({"add", "--", name});
    }
    if (settled) settle_files(repo);
    const auto status = repo.git({"status", "--porcelain", "--untracked-files=all"});

    const auto result = repo.call("execute_branch_checkout",
                                  {{"branch", test.branch}, {"remote", test.remote}, {"mode", test.mode}});
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ((*result)["stashed"], test.stashed);
    EXPECT_EQ(repo.git({"symbolic-ref", "--short", "HEAD"}), test.branch + "\n");
    EXPECT_EQ((*result)["repository"], opened_again(repo));
    if (test.stashed) continue;
    // Every change is still there as it was, and no stash was made.
    EXPECT_EQ(repo.git({"status", "--porcelain", "--untracked-files=all"}), status);
    for (const auto& [name, content] : test.files) {
      EXPECT_EQ(read_file(repo.path() / name), content) << name;
    }
    EXPECT_EQ(repo.git({"stash", "list"}), "");
  }
}

INSTANTIATE_TEST_SUITE_P(AsWrittenAndSettled, BranchCheckoutCarrying, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Settled" : "AsWritten"; });

// Counts over commits whose dates run backwards: the same as Git's
// `--left-right --count` of the symmetric range.
// Writes the file's present stat data into its index entry (index version 2,
// SHA-1 objects) and signs the index again: the entry then matches the file
// by stat data whatever its content.
void record_present_stat(const BranchRepository& repo, const std::string& name) {
  const auto index_path = repo.path() / ".git" / "index";
  std::string bytes = read_file(index_path);
  // The entry's flags (stage 0, the name's length), then the name.
  const std::string flags = {'\0', static_cast<char>(name.size())};
  const auto flags_at = bytes.find(flags + name + std::string("\0", 1));
  ASSERT_NE(flags_at, std::string::npos);
  const auto entry = flags_at - (40 + 20);
  struct stat info {};
  ASSERT_EQ(::lstat((repo.path() / name).c_str(), &info), 0);
  const std::uint32_t fields[] = {
      static_cast<std::uint32_t>(info.st_ctim.tv_sec), static_cast<std::uint32_t>(info.st_ctim.tv_nsec),
      static_cast<std::uint32_t>(info.st_mtim.tv_sec), static_cast<std::uint32_t>(info.st_mtim.tv_nsec),
      static_cast<std::uint32_t>(info.st_dev),         static_cast<std::uint32_t>(info.st_ino),
      0100644,                                         static_cast<std::uint32_t>(info.st_uid),
      static_cast<std::uint32_t>(info.st_gid),         static_cast<std::uint32_t>(info.st_size)};
  for (std::size_t field = 0; field < std::size(fields); ++field) {
    for (int byte = 0; byte < 4; ++byte) {
      bytes[entry + field * 4 + byte] = static_cast<char>(fields[field] >> (24 - 8 * byte));
    }
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  ASSERT_EQ(EVP_Digest(bytes.data(), bytes.size() - 20, digest, &length, EVP_sha1(), nullptr), 1);
  bytes.replace(bytes.size() - 20, 20, reinterpret_cast<const char*>(digest), 20);
  write_file(index_path, bytes);
}

// A file changed in the same moment as the index was written can match its
// entry by every stat field: Git then compares its content, and so must the
// carry check, or the switch would meet the change it did not stash.
TEST(BranchCheckoutCarry, AnEntryAsNewAsTheIndexIsComparedByContent) {
  BranchRepository repo;
  repo.commit("c0", {{"a.txt", "0\n"}, {"b.txt", "b\n"}});
  repo.git({"checkout", "-q", "-b", "other"});
  repo.commit("c1", {{"a.txt", "1\n"}});
  repo.git({"checkout", "-q", "main"});
  write_file(repo.path() / "a.txt", "9\n");
  record_present_stat(repo, "a.txt");
  const auto index = repo.path() / ".git" / "index";
  std::filesystem::last_write_time(
      index, std::filesystem::last_write_time(repo.path() / "a.txt") - std::chrono::seconds(5));
  ASSERT_EQ(repo.git({"diff-files", "--name-only"}), "a.txt\n");  // plumbing: writes no index

  const auto result = repo.call("execute_branch_checkout",
                                {{"branch", "other"}, {"remote", nullptr}, {"mode", "checkout"}});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ((*result)["stashed"], true);
  EXPECT_EQ(repo.git({"symbolic-ref", "--short", "HEAD"}), "other\n");
}

TEST(BranchCheckoutCounts, DatesRunningBackwardsDoNotChangeTheCounts) {
  BranchRepository repo;
  testing::write_backward_dates_history(repo);
  repo.git({"remote", "add", "origin", repo.path().string()});
  for (const auto& [branch, upstream] : testing::backward_dates_pairs()) {
    SCOPED_TRACE(branch);
    repo.git({"update-ref", "refs/remotes/origin/" + branch, "refs/heads/" + upstream});
    const auto plan = repo.call("plan_branch_checkout", {{"branch", branch}, {"remote", "origin"}});
    ASSERT_TRUE(plan) << plan.error();
    const auto counts =
        repo.git({"rev-list", "--left-right", "--count", branch + "..." + upstream});
    EXPECT_EQ(std::to_string((*plan)["localAhead"].get<std::uint64_t>()) + "\t" +
                  std::to_string((*plan)["remoteAhead"].get<std::uint64_t>()) + "\n",
              counts);
  }
}

TEST_F(BranchCheckout, EachModeRunsItsGitCommands) {
  auto tracked = execute("remote-only", "origin", {{"trackRemote", nullptr}});
  ASSERT_TRUE(tracked) << tracked.error();
  EXPECT_EQ((*tracked)["stashed"], false);
  EXPECT_EQ(repo.id("HEAD"), c1);
  EXPECT_EQ(repo.git({"rev-parse", "--abbrev-ref", "remote-only@{upstream}"}), "origin/remote-only\n");

  auto reset = execute("diverged", "origin", "resetToRemote");
  ASSERT_TRUE(reset) << reset.error();
  EXPECT_EQ(repo.git({"symbolic-ref", "--short", "HEAD"}), "diverged\n");
  EXPECT_EQ(repo.id("HEAD"), d1);

  auto plain = execute("ahead", nullptr, "checkout");
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(repo.git({"symbolic-ref", "--short", "HEAD"}), "ahead\n");
  EXPECT_EQ(repo.id("HEAD"), c1);
  EXPECT_EQ((*plain)["output"], "Switched to branch 'ahead'");
}

TEST_F(BranchCheckout, ABranchInAnotherWorktreeShowsAndBlocksTheCheckout) {
  const auto elsewhere = repo.add_worktree("elsewhere", "behind");
  const auto plan = repo.call("plan_branch_checkout", {{"branch", "behind"}, {"remote", "origin"}});
  ASSERT_TRUE(plan) << plan.error();
  EXPECT_EQ((*plan)["checkedOutWorktree"]["path"], elsewhere.string());
  EXPECT_EQ((*plan)["checkedOutWorktree"]["branch"], "behind");
  // The repository's own checkout is never reported.
  const auto own = repo.call("plan_branch_checkout", {{"branch", "main"}});
  ASSERT_TRUE(own) << own.error();
  EXPECT_TRUE((*own)["checkedOutWorktree"].is_null());

  write_file(repo.path() / "local.txt", "kept\n");
  const auto before = repo.state();
  const auto blocked_text =
      "branch `behind` is already checked out in `" + elsewhere.string() + "`";
  // Every mode that fits the branch's state is blocked; trackRemote only
  // fits a branch that no worktree can have checked out.
  struct Case {
    std::string at;
    Json remote;
    std::string mode;
  };
  const std::vector<Case> cases = {
      {c0, nullptr, "checkout"}, {c0, "origin", "fastForward"}, {c2, "origin", "checkout"},
      {c2, "origin", "fastForward"}, {d1, "origin", "resetToRemote"}};
  for (const auto& test : cases) {
    repo.git_in(elsewhere, {"reset", "-q", "--hard", test.at});
    const auto refused = execute("behind", test.remote, test.mode);
    ASSERT_FALSE(refused) << test.mode;
    EXPECT_EQ(refused.error(), blocked_text) << test.mode;
  }
  repo.git_in(elsewhere, {"reset", "-q", "--hard", c0});
  EXPECT_EQ(repo.state(), before);
}

TEST_F(BranchCheckout, DetachedCheckoutLeavesItsStashListed) {
  write_file(repo.path() / "a.txt", "local\n");
  const auto result = repo.call("execute_commit_checkout", {{"commit", "HEAD~1"}});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ((*result)["stashed"], true);
  EXPECT_EQ((*result)["repository"]["head"]["kind"], "detached");
  EXPECT_EQ(repo.id("HEAD"), c1);
  EXPECT_EQ(read_file(repo.path() / "a.txt"), "1\n");
  EXPECT_EQ(repo.git({"stash", "list", "--format=%gs"}),
            "On main: Quorvanta auto-stash before detached checkout " + c1.substr(0, 7) + "\n");

  const auto clean = repo.call("execute_commit_checkout", {{"commit", c0}});
  ASSERT_TRUE(clean) << clean.error();
  EXPECT_EQ((*clean)["stashed"], false);
  EXPECT_EQ(repo.id("HEAD"), c0);

  const auto before = repo.state();
  const auto missing = repo.call("execute_commit_checkout", {{"commit", "absent"}});
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("Git failed: fatal:"), std::string::npos) << missing.error();
  EXPECT_EQ(repo.state(), before);
}

// A carried change the switch meets by another name: a file where the
// target needs a folder, and a rename away from a path the target changes.
TEST_F(BranchCheckout, TouchedPathsNameFoldersAndRenamedAwayPaths) {
  repo.git({"checkout", "-q", "-b", "folders"});
  repo.commit("folder", {{"dir/inner.txt", "i\n"}});
  repo.git({"checkout", "-q", "main"});
  struct Case {
    std::string branch;
    std::function<void()> change;
    Json touched;
  };
  const std::vector<Case> cases = {
      {"folders", [&] { write_file(repo.path() / "dir", "a file\n"); }, Json::array({"dir"})},
      {"ahead", [&] { repo.git({"mv", "a.txt", "moved.txt"}); }, Json::array({"a.txt"})},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.branch);
    test.change();
    const auto plan = repo.call("plan_branch_checkout", {{"branch", test.branch}, {"remote", nullptr}});
    ASSERT_TRUE(plan) << plan.error();
    EXPECT_EQ((*plan)["touchedPaths"], test.touched);
    repo.git({"reset", "-q", "--hard"});
    repo.git({"clean", "-q", "-fd"});
  }
}

// The review names what the stash carries and what the switch also changes;
// a restore that conflicts leaves the switch done and names the stash kept.
TEST_F(BranchCheckout, ACarriedChangeTheSwitchTouchesIsNamedAndItsStashKept) {
  write_file(repo.path() / "a.txt", "mine\n");
  write_file(repo.path() / "u.txt", "untracked\n");
  const auto plan = repo.call("plan_branch_checkout", {{"branch", "ahead"}, {"remote", nullptr}});
  ASSERT_TRUE(plan) << plan.error();
  EXPECT_EQ((*plan)["carriedPaths"], Json::array({"a.txt", "u.txt"}));
  EXPECT_EQ((*plan)["touchedPaths"], Json::array({"a.txt"}));
  // Both ends of "main" hold c2: nothing carried is touched.
  const auto same = repo.call("plan_branch_checkout", {{"branch", "main"}, {"remote", "origin"}});
  ASSERT_TRUE(same) << same.error();
  EXPECT_EQ((*same)["touchedPaths"], Json::array());

  const auto result = execute("ahead", nullptr, "checkout");
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ((*result)["stashed"], true);
  EXPECT_EQ((*result)["keptStash"],
            Json({{"reference", "stash@{0}"},
                  {"message", "On main: Quorvanta auto-stash before checking out ahead"},
                  {"commit", repo.git({"rev-parse", "stash@{0}"}).substr(0, 40)},
                  {"anotherStashStored", false}}));
  EXPECT_EQ(repo.git({"symbolic-ref", "--short", "HEAD"}), "ahead\n");
  EXPECT_EQ(repo.git({"stash", "list", "--format=%gs"}),
            "On main: Quorvanta auto-stash before checking out ahead\n");
  EXPECT_NE(repo.git({"ls-files", "-u"}), "");
}

// Another stash made while the checkout ran must not be popped in place of
// the automatic one. HEAD moved, so the checkout succeeded: the answer names
// the automatic stash where it now stands, and says how to get it back.
TEST_F(BranchCheckout, PopsOnlyItsOwnAutoStash) {
  const auto hook = repo.path() / ".git" / "hooks" / "post-checkout";
  write_file(hook,
             "#!/bin/sh\n"
             "[ \"$(git symbolic-ref --short HEAD)\" = ahead ] || exit 0\n"
             "[ -e ../intruded ] && exit 0\n"
             "touch ../intruded\n"
             "echo intruder > intruder.txt\n"
             "git stash push -q -u -m intruder\n");
  std::filesystem::permissions(hook, std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::add);
  write_file(repo.path() / "mine.txt", "mine\n");
  write_file(repo.path() / "a.txt", "mine\n");  // met by the switch: stashed

  const auto result = execute("ahead", nullptr, "checkout");
  ASSERT_TRUE(result) << result.error();
  const auto auto_stash = repo.id("stash@{1}");
  EXPECT_EQ((*result)["stashed"], true);
  EXPECT_EQ((*result)["keptStash"],
            Json({{"reference", "stash@{1}"},
                  {"message", "On main: Quorvanta auto-stash before checking out ahead"},
                  {"commit", auto_stash},
                  {"anotherStashStored", true}}));
  EXPECT_NE((*result)["output"].get<std::string>().find(
                "another stash was stored while the checkout ran, so the local changes were not "
                "restored: they are kept in stash@{1}; pop stash@{1} to bring them back"),
            std::string::npos)
      << (*result)["output"];
  EXPECT_EQ((*result)["repository"]["head"]["name"], "ahead");
  EXPECT_EQ(repo.git({"symbolic-ref", "--short", "HEAD"}), "ahead\n");
  EXPECT_EQ(repo.git({"stash", "list", "--format=%gs"}),
            "On ahead: intruder\nOn main: Quorvanta auto-stash before checking out ahead\n");
  EXPECT_FALSE(std::filesystem::exists(repo.path() / "mine.txt"));
}

// A staged change equal to what the target holds, where the target changes
// another file too: Git will not pop the automatic stash with its index
// ("conflicts in index") although the switch brought all it holds. That
// entry is dropped, an older one stays; a stash holding more stays kept.
TEST_F(BranchCheckout, AnAutoStashTheSwitchAlreadyBroughtIsDropped) {
  repo.git({"checkout", "-q", "-b", "target"});
  repo.commit("target", {{"a.txt", "T\n"}, {"b.txt", "b\n"}});
  repo.git({"checkout", "-q", "main"});
  write_file(repo.path() / "older.txt", "older\n");
  repo.git({"stash", "push", "-q", "-u", "-m", "older"});

  struct Case {
    std::string name;
    std::string untracked;  // a file besides the staged change, or none
    std::string stashes_after;
  };
  const std::vector<Case> cases = {
      {"the staged change alone", "", "On main: older\n"},
      {"and an untracked file", "u.txt",
       "On main: Quorvanta auto-stash before checking out target\nOn main: older\n"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    write_file(repo.path() / "a.txt", "T\n");
    repo.git({"add", "a.txt"});
    if (!test.untracked.empty()) write_file(repo.path() / test.untracked, "mine\n");

    const auto result = execute("target", nullptr, "checkout");
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ((*result)["stashed"], true);
    EXPECT_EQ((*result)["keptStash"].is_null(), test.untracked.empty()) << result->dump();
    EXPECT_EQ(repo.git({"symbolic-ref", "--short", "HEAD"}), "target\n");
    EXPECT_EQ(repo.git({"stash", "list", "--format=%gs"}), test.stashes_after);
    EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
    EXPECT_EQ(read_file(repo.path() / "a.txt"), "T\n");

    if (!test.untracked.empty()) repo.git({"stash", "drop", "-q"});
    repo.git({"checkout", "-q", "main"});
  }
}

// Another program stores a stash while the checkout looks at the automatic
// stash it could not pop: the checkout drops its own entry only while it is
// still the newest, so the other one stays, and so does the automatic one.
TEST_F(BranchCheckout, AStashStoredWhileTheAutoStashIsCheckedIsNotDropped) {
  repo.git({"checkout", "-q", "-b", "target"});
  repo.commit("target", {{"a.txt", "T\n"}, {"b.txt", "b\n"}});
  repo.git({"checkout", "-q", "main"});
  write_file(repo.path() / "a.txt", "other\n");
  const auto other = testing::trimmed(repo.git({"stash", "create", "other"}));
  repo.git({"checkout", "--", "a.txt"});
  write_file(repo.path() / "a.txt", "T\n");
  repo.git({"add", "a.txt"});

  // Right after the checkout has read the stash list to name its kept stash.
  const testing::IntrudingGit git(repo.root().path() / "bin", "stash list",
                                  "git -C '" + repo.path().string() + "' stash store -m other " + other);
  const auto result = execute("target", nullptr, "checkout");
  ASSERT_TRUE(result) << result.error();
  ASSERT_TRUE(git.intruded());
  EXPECT_EQ(repo.git({"symbolic-ref", "--short", "HEAD"}), "target\n");
  EXPECT_EQ(repo.git({"stash", "list", "--format=%gs"}),
            "other\nOn main: Quorvanta auto-stash before checking out target\n");
  // The answer names the kept entry where it now stands, below the other one.
  const auto& kept = (*result)["keptStash"];
  ASSERT_TRUE(kept.is_object()) << result->dump();
  EXPECT_EQ(kept["reference"], "stash@{1}");
  EXPECT_EQ(kept["commit"], testing::trimmed(repo.git({"rev-parse", "stash@{1}"})));
  EXPECT_EQ(kept["message"], "On main: Quorvanta auto-stash before checking out target");
}

TEST(BranchCheckoutSubmodule, ADirtySubmoduleAloneMakesNoStashAndLeavesOlderStashesAlone) {
  BranchRepository repo;
  repo.commit("base", {{"a.txt", "a\n"}});
  const auto library = repo.root().path() / "library";
  repo.git({"init", "-q", "-b", "main", library.string()});
  repo.git_in(library, {"commit", "-q", "--allow-empty", "-m", "library"});
  repo.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", library.string(), "sub"});
  repo.git({"commit", "-q", "-m", "add submodule"});
  repo.git({"branch", "other"});
  write_file(repo.path() / "a.txt", "older change\n");
  repo.git({"stash", "push", "-q", "-m", "older"});
  write_file(repo.path() / "sub" / "inner.txt", "dirty\n");

  const auto result = repo.call("execute_branch_checkout", {{"branch", "other"}, {"mode", "checkout"}});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ((*result)["stashed"], false);
  EXPECT_EQ(repo.git({"symbolic-ref", "--short", "HEAD"}), "other\n");
  EXPECT_EQ(repo.git({"stash", "list", "--format=%gs"}), "On main: older\n");
  EXPECT_EQ(read_file(repo.path() / "a.txt"), "a\n");
  EXPECT_EQ(read_file(repo.path() / "sub" / "inner.txt"), "dirty\n");
}

}  // namespace
}  // namespace quorvanta::branch_actions
