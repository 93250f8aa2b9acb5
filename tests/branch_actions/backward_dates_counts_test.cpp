// The "A..B" counts of the branch and remote plans on a history whose commit
// dates run backwards, where Git's walk of "A..B" stops too early and counts
// commits that A reaches too. Each count must equal the commits one side
// reaches and the other does not, taken from the two full listings.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "branch_actions/branch_repository.hpp"
#include "references/backward_dates_history.hpp"

namespace quorvanta::branch_actions {
namespace {

using testing::BranchRepository;

// The commits `from` reaches that `other` does not, by set difference of
// two unlimited listings (no walk that could stop early).
std::uint64_t only_reached_from(const BranchRepository& repo, const std::string& from,
                                const std::string& other) {
  const auto listed = [&](const std::string& tip) {
    std::set<std::string> ids;
    std::istringstream lines(repo.git({"rev-list", tip}));
    for (std::string line; std::getline(lines, line);) ids.insert(line);
    return ids;
  };
  const auto mine = listed(from);
  const auto theirs = listed(other);
  return static_cast<std::uint64_t>(std::ranges::count_if(
      mine, [&](const std::string& id) { return !theirs.contains(id); }));
}

struct Counts {
  std::uint64_t local_ahead = 0;
  std::optional<std::uint64_t> remote_ahead;  // none where the plan counts one side only
};

struct Case {
  std::string name;
  // Plans for `branch`, whose counterpart (upstream, remote branch, HEAD)
  // is "origin/<branch>" at the commit of its pair.
  std::function<Counts(BranchRepository&, const std::string& branch, const std::string& pair)> counts;
};

std::uint64_t number(const Json& value) { return value.get<std::uint64_t>(); }

TEST(BackwardDatesCounts, PlansCountExactlyWhereDatesRunBackwards) {
  BranchRepository repo;
  testing::write_backward_dates_history(repo);
  // "origin" holds each branch at its pair's commit, and so do the
  // remote-tracking references.
  const auto origin = repo.root().path() / "origin.git";
  repo.git({"init", "-q", "--bare", origin.string()});
  repo.git({"remote", "add", "origin", origin.string()});
  for (const auto& [branch, pair] : testing::backward_dates_pairs()) {
    repo.git({"push", "-q", "origin", "refs/heads/" + pair + ":refs/heads/" + branch});
    repo.git({"update-ref", "refs/remotes/origin/" + branch, "refs/heads/" + pair});
  }

  const std::vector<Case> cases = {
      {"upstream reset plan",
       [](BranchRepository& repo, const std::string& branch, const std::string&) {
         const auto plan = repo.call("plan_branch_upstream_reset",
                                     {{"branch", branch}, {"upstream", "origin/" + branch}});
         EXPECT_TRUE(plan) << plan.error();
         return plan ? Counts{number((*plan)["localAhead"]), number((*plan)["remoteAhead"])} : Counts{};
       }},
      {"pull plan of the checked-out branch",
       [](BranchRepository& repo, const std::string& branch, const std::string&) {
         repo.git({"checkout", "-q", branch});
         repo.git({"branch", "-q", "-u", "origin/" + branch});
         const auto plan = repo.call("plan_pull");
         EXPECT_TRUE(plan) << plan.error();
         return plan ? Counts{number((*plan)["localAhead"]), number((*plan)["remoteAhead"])} : Counts{};
       }},
      {"workflow branch push plan",
       [](BranchRepository& repo, const std::string& branch, const std::string&) {
         const auto plan =
             repo.call("plan_workflow_branch_push", {{"branch", branch}, {"remote", "origin"}});
         EXPECT_TRUE(plan) << plan.error();
         return plan ? Counts{number((*plan)["unpushedCommits"]), std::nullopt} : Counts{};
       }},
      {"deletion plan, HEAD at the pair",
       [](BranchRepository& repo, const std::string& branch, const std::string& pair) {
         repo.git({"checkout", "-q", pair});
         const auto plan = repo.call("plan_branch_deletion", {{"branch", branch}});
         EXPECT_TRUE(plan) << plan.error();
         return plan ? Counts{number((*plan)["uniqueCommits"]), std::nullopt} : Counts{};
       }},
  };

  for (const auto& [branch, pair] : testing::backward_dates_pairs()) {
    const auto local_ahead = only_reached_from(repo, branch, pair);
    const auto remote_ahead = only_reached_from(repo, pair, branch);
    for (const auto& test : cases) {
      SCOPED_TRACE(test.name + ", " + branch);
      const auto counts = test.counts(repo, branch, pair);
      EXPECT_EQ(counts.local_ahead, local_ahead);
      if (counts.remote_ahead) {
        EXPECT_EQ(*counts.remote_ahead, remote_ahead);
      }
    }
    repo.git({"checkout", "-q", "main"});
  }
}


// A branch the remote does not have yet: the push plan counts the commits no
// remote-tracking branch of the remote reaches.
TEST(BackwardDatesCounts, PushPlanOfANewBranchCountsExactly) {
  BranchRepository repo;
  testing::write_backward_dates_history(repo);
  const auto origin = repo.root().path() / "origin.git";
  repo.git({"init", "-q", "--bare", origin.string()});
  repo.git({"remote", "add", "origin", origin.string()});
  std::set<std::string> on_remote;
  for (const auto& [branch, pair] : testing::backward_dates_pairs()) {
    repo.git({"update-ref", "refs/remotes/origin/" + branch, "refs/heads/" + pair});
    std::istringstream lines(repo.git({"rev-list", pair}));
    for (std::string line; std::getline(lines, line);) on_remote.insert(line);
  }
  for (const auto& [branch, pair] : testing::backward_dates_pairs()) {
    SCOPED_TRACE(branch);
    repo.git({"checkout", "-q", "-b", "new-" + branch, branch});
    std::uint64_t missing = 0;
    std::istringstream lines(repo.git({"rev-list", branch}));
    for (std::string line; std::getline(lines, line);) missing += on_remote.contains(line) ? 0 : 1;
    const auto plan = repo.call("plan_push");
    ASSERT_TRUE(plan) << plan.error();
    EXPECT_EQ(number((*plan)["localAhead"]), missing);
  }
}

// A new branch whose commits the remote already holds through another branch
// that goes on from them with commits dated long before: a walk of "branch
// --not --remotes" ends among those old commits before it reaches the
// branch's tip, and would count all of main.
TEST(BackwardDatesCounts, PushPlanOfANewBranchTheRemoteHoldsCountsNone) {
  BranchRepository repo;
  testing::write_backward_dates_history(repo);
  repo.git({"branch", "-q", "other", "main"});
  testing::append_commits(repo, "other", 8, 1'600'000'000);
  const auto origin = repo.root().path() / "origin.git";
  repo.git({"init", "-q", "--bare", origin.string()});
  repo.git({"remote", "add", "origin", origin.string()});
  repo.git({"update-ref", "refs/remotes/origin/other", "refs/heads/other"});
  repo.git({"checkout", "-q", "-b", "new", "main"});

  const auto plan = repo.call("plan_push");
  ASSERT_TRUE(plan) << plan.error();
  EXPECT_EQ(number((*plan)["localAhead"]), 0u);
}

}  // namespace
}  // namespace quorvanta::branch_actions
