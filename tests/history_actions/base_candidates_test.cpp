/*
 * Checks which branches are offered as bases for an interactive rebase, and in what order. A chain
 * of seven commits gets local and remote refs at chosen points, and each expected entry gives a
 * name, the commit to rebase onto and the number of commits above it. The same refs are listed
 * with and without an upstream to show how the ranking shifts.
 */
#include <gtest/gtest.h>

#include "history_actions/base_candidates.hpp"
#include "history_repository.hpp"

namespace quorvanta::history_actions {
namespace {

using Candidate = InteractiveRebaseBaseCandidate;

TEST(BaseCandidates, Ranking) {
  testing::HistoryRepository repo;
  std::vector<std::string> chain;  // chain[k] has 6 - k commits above it
  for (int index = 0; index <= 6; ++index) {
    const auto name = "c" + std::to_string(index);
    chain.push_back(repo.commit(name, {{name + ".txt", name + "\n"}}));
  }
  repo.git({"branch", "-m", "work"});
  const auto& head = chain[6];
  const auto candidates = [&] {
    auto listed = interactive_rebase_base_candidates(repo.path(), "work", head);
    if (!listed) throw std::runtime_error(listed.error().message());
    return Json(*listed);
  };
  const auto set = [&](const std::string& reference, const std::string& target) {
    repo.git({"update-ref", reference, target});
  };

  // The own branch, a remote head and a branch at HEAD offer nothing.
  set("refs/remotes/origin/work", head);
  repo.git({"symbolic-ref", "refs/remotes/origin/HEAD", "refs/remotes/origin/work"});
  EXPECT_EQ(candidates(), Json::array());

  set("refs/remotes/origin/work", chain[3]);
  // The remote's address leads nowhere and is never fetched from. Adding the remote gives Git the
  // mapping it needs to resolve the two branch settings below to origin/work.
  repo.git({"remote", "add", "origin", (repo.root() / "nowhere.git").string()});
  repo.git({"config", "branch.work.remote", "origin"});
  repo.git({"config", "branch.work.merge", "refs/heads/work"});
  set("refs/heads/main", chain[5]);
  set("refs/remotes/origin/main", chain[5]);
  set("refs/heads/mainline", chain[1]);
  set("refs/remotes/team/release/main", chain[2]);
  // commit-tree creates a commit without moving a branch. This one forks from chain[4], so topic
  // is offered with that fork point and 2 commits above it, not with its own tip.
  const auto topic = repo.git({"commit-tree", chain[4] + "^{tree}", "-p", chain[4], "-m", "t"});
  set("refs/heads/topic", topic.substr(0, 40));
  // This commit sits on top of HEAD, so the shared commit is HEAD itself and nothing is left to
  // rebase.
  const auto ahead = repo.git({"commit-tree", head + "^{tree}", "-p", head, "-m", "ahead"});
  set("refs/heads/ahead", ahead.substr(0, 40));
  // Without a parent it shares no commit with work, so there is no base to offer.
  const auto unrelated = repo.git({"commit-tree", head + "^{tree}", "-m", "unrelated"});
  set("refs/heads/unrelated", unrelated.substr(0, 40));
  set("refs/heads/at-head", head);

  EXPECT_EQ(candidates(), Json(std::vector<Candidate>{{"origin/work", chain[3], 3},
                                                       {"main", chain[5], 1},
                                                       {"team/release/main", chain[2], 4},
                                                       {"topic", chain[4], 2},
                                                       {"mainline", chain[1], 5}}));

  // Without the upstream its remote branch is one of the rest.
  repo.git({"config", "--unset", "branch.work.merge"});
  EXPECT_EQ(candidates(), Json(std::vector<Candidate>{{"main", chain[5], 1},
                                                       {"team/release/main", chain[2], 4},
                                                       {"topic", chain[4], 2},
                                                       {"origin/work", chain[3], 3},
                                                       {"mainline", chain[1], 5}}));
}

}  // namespace
}  // namespace quorvanta::history_actions
