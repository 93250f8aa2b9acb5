/*
 * Exercises cherry-picking several commits at once, from the plan shown beforehand to the commits
 * made. Requests go through the application's commands against a temporary repository with a
 * branch of two commits, an unrelated root and a merge. The plan puts the selection into an order
 * in which it can be applied, and the execution refuses unsuitable selections, a moved HEAD or a
 * changed working tree without altering anything.
 */
#include <gtest/gtest.h>

#include <functional>

#include "history_repository.hpp"

namespace quorvanta::history_actions {
namespace {

using testing::HistoryRepository;
using testing::write_file;

// main: base - head. "pair": base - p1 - p2. "lone": an unrelated root commit.
// "mergy": a merge of a side commit into base.
class PickSelection : public ::testing::Test {
 protected:
  // Main gets its second commit last, so HEAD ends on "head" and, of the commits made here, only
  // base is reachable from it.
  void SetUp() override {
    base = repo.commit("base", {{"a.txt", "1\n"}});
    repo.git({"checkout", "-q", "-b", "pair"});
    p1 = repo.commit("p1", {{"p.txt", "1\n"}});
    p2 = repo.commit("p2", {{"p.txt", "1\n2\n"}});
    repo.git({"checkout", "-q", "--orphan", "lone"});
    // An orphan checkout keeps the files and index of the branch before it. Clearing them leaves
    // the root commit with l.txt alone.
    repo.git({"rm", "-q", "-rf", "."});
    lone = repo.commit("lone", {{"l.txt", "l\n"}});
    repo.git({"checkout", "-q", "-b", "mergy", base});
    repo.git({"checkout", "-q", "-b", "side"});
    repo.commit("side", {{"s.txt", "s\n"}});
    repo.git({"checkout", "-q", "mergy"});
    // Without --no-ff Git would fast-forward to "side" and no merge commit would exist.
    repo.git({"merge", "-q", "--no-ff", "-m", "merge side", "side"});
    repo.git({"checkout", "-q", "main"});
    head = repo.commit("head", {{"h.txt", "h\n"}});
  }

  static std::vector<std::string> planned(const Json& plan) {
    std::vector<std::string> ids;
    for (const auto& commit : plan["commits"]) ids.push_back(commit["commit"]);
    return ids;
  }

  HistoryRepository repo;
  std::string base, p1, p2, lone, head;
};

TEST_F(PickSelection, PlansInGitsTopologicalOrder) {
  struct Case {
    std::vector<std::string> selection;
    std::vector<std::string> expected;
  };
  // Names and ids may both be given, and the plan returns full ids. A selection of p2, p1 comes
  // back as p1, p2, parents first.
  const Case cases[] = {
      {{"pair"}, {p2}},
      {{p2, p1}, {p1, p2}},
      {{"pair", "pair~1"}, {p1, p2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Json(c.selection).dump());
    const auto plan = repo.answer("plan_cherry_pick_selection", {{"commits", c.selection}});
    EXPECT_EQ(plan["head"], head);
    EXPECT_EQ(planned(plan), c.expected);
    for (const auto& element : plan["commits"]) {
      EXPECT_EQ(element["head"], head);
      EXPECT_EQ(element["mainline"], nullptr);
      EXPECT_EQ(element["alreadyReachable"], false);
    }
  }
  // Unrelated histories both take their place in the walk.
  const auto plan = repo.answer("plan_cherry_pick_selection", {{"commits", {lone, p1}}});
  auto ids = planned(plan);
  std::ranges::sort(ids);
  auto expected = std::vector<std::string>{lone, p1};
  std::ranges::sort(expected);
  EXPECT_EQ(ids, expected);
}

TEST_F(PickSelection, ANewestFirstSelectionIsAppliedOldestFirst) {
  const auto result = repo.answer("execute_cherry_pick_selection",
                                  {{"commits", {p2, lone, p1}}, {"expectedHead", head}});
  EXPECT_EQ(result["commit"], repo.id("HEAD"));
  const auto subjects = repo.git({"log", "--format=%s", "-3"});
  // The log shows the newest first, so "p2" directly above "p1" means p1 was applied first. Where
  // "lone" landed is left open.
  EXPECT_NE(subjects.find("p2\np1\n"), std::string::npos) << subjects;
  // Three new commits stand on the old head, one for each selected commit.
  EXPECT_EQ(repo.id("HEAD~3"), head);
  const auto log = repo.operation_log();
  // The selection is logged as one operation, not as three.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(log[0]["command"].get<std::string>().starts_with("git cherry-pick --no-edit "));
}

TEST_F(PickSelection, SelectionsOfTheLimitsAndBeyond) {
  // The chain is one longer than the limit: its first 500 commits are planned in their given
  // order, while all 501 are refused with the same message as an empty selection.
  const auto chain = repo.import_chain("chain", base, 501);
  const std::vector<std::string> five_hundred(chain.begin(), chain.begin() + 500);
  const auto plan = repo.answer("plan_cherry_pick_selection", {{"commits", five_hundred}});
  EXPECT_EQ(planned(plan), five_hundred);

  for (const auto& selection : {std::vector<std::string>{}, chain}) {
    EXPECT_EQ(repo.refusal("plan_cherry_pick_selection", {{"commits", selection}}),
              "select between 1 and 500 commits to cherry-pick");
  }
}

TEST_F(PickSelection, RefusalsFollowTheSelectionAndChangeNothing) {
  struct Case {
    std::string name;
    std::function<void()> prepare;
    Json arguments;
    std::string expected;
  };
  // Several cases hold two faults to fix which one is reported. With base before "mergy" the
  // reachable commit is named, not the merge, and an invalid selection is reported ahead of a
  // stale head. The duplicate is found although one entry is a branch name and the other an id, so
  // names are resolved before comparing.
  const Case cases[] = {
      {"a duplicate given by name and by id", [] {}, {{"commits", {"pair", p2}}},
       "the cherry-pick selection contains duplicate commits"},
      {"a merge", [] {}, {{"commits", {p1, "mergy"}}},
       "pick merge commits individually to choose their mainline parent"},
      {"a reachable commit", [] {}, {{"commits", {p1, base}}},
       "commit " + base.substr(0, 7) + " is already reachable from HEAD"},
      {"the first failing element decides", [] {}, {{"commits", {base, "mergy"}}},
       "commit " + base.substr(0, 7) + " is already reachable from HEAD"},
      {"an unknown commit", [] {}, {{"commits", {p1, "no-such"}}},
       "Git failed: fatal: Needed a single revision"},
      {"an invalid selection before a stale head", [] {},
       {{"commits", {base}}, {"expectedHead", p1}},
       "commit " + base.substr(0, 7) + " is already reachable from HEAD"},
      {"a stale head", [] {}, {{"commits", {p1}}, {"expectedHead", p1}},
       "HEAD changed; review the cherry-pick selection again"},
      {"local changes", [&] { write_file(repo.path() / "a.txt", "changed\n"); },
       {{"commits", {p1}}, {"expectedHead", head}},
       "cherry-pick requires a clean working tree"},
  };
  // The cases share one repository and run in order. The last one changes a.txt for good, so a
  // case that needs a clean tree has to come before it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    const auto before = repo.state();
    Json arguments = c.arguments;
    // A case that is not about HEAD gets the correct one, so that a stale head cannot hide the
    // refusal it looks for.
    if (!arguments.contains("expectedHead")) arguments["expectedHead"] = head;
    EXPECT_EQ(repo.refusal("execute_cherry_pick_selection", arguments), c.expected);
    EXPECT_EQ(repo.state(), before);
  }
  EXPECT_EQ(repo.operation_log(), Json::array());
  // Local changes stop the execution but not the plan, which lists them in each element. The a.txt
  // here is the one changed by the last case.
  const auto plan = repo.answer("plan_cherry_pick_selection", {{"commits", {p1, p2}}});
  for (const auto& element : plan["commits"]) {
    EXPECT_EQ(element["dirtyPaths"], Json::array({"a.txt"}));
  }
}

}  // namespace
}  // namespace quorvanta::history_actions
