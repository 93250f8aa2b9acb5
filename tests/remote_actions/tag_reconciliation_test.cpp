// Replacing local tags with the targets a remote advertises.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "git_command/git_command.hpp"
#include "remote_actions/remote_repository.hpp"
#include "tool_compatibility/observations.hpp"

namespace quorvanta::remote_actions {
namespace {

using testing::RemoteRepository;
using testing::trimmed;

// Runs `query_changed_upstream_tags` and `reconcile_upstream_tags` against real Git repositories.
// The query asks each remote for the named tags and answers with one plan per remote whose targets
// differ. A plan is handed back to the reconcile action, which refuses it if it no longer matches
// and otherwise moves the local tags to the planned targets. The tests share one fixture and judge
// results by tag targets, reflog files and the logged Git commands. A plan has to be queried
// before the reconcile, since it carries both the old and the new target of each tag.
constexpr std::string_view kTagsChanged =
    "The tags or remote changed. Fetch again and review the new targets before "
    "reconciling.";

// Looks the observation up under the path of the Git program that is in use now. Without a Git
// command the answer is false, and the lookup is not made.
bool tag_reconciliation_recorded() {
  const auto git = git_command::command();
  return git && tool_compatibility::observation("git", git->program.string(), "git_tag_reconciliation");
}

// Local tags v1 (lightweight) and v2 (annotated) on main's commit; origin
// has both on another commit that this repository never fetched, and keeps
// v3 as it is here.
class ReconcileRepository : public RemoteRepository {
 public:
  // The other clone pushes its tags and not its branch, so origin's main stays where it was while
  // the new objects arrive with the tags. Nothing is fetched afterwards, so reconciling has to
  // obtain those objects itself.
  ReconcileRepository() {
    git({"tag", "v1"});
    git({"tag", "-a", "-m", "local v2", "v2"});
    git({"tag", "v3"});
    // Pushing v3 makes it equal on both sides, which gives the queries a tag they must leave out.
    git({"push", "-q", "origin", "v3"});
    git_in(other, {"commit", "-q", "--allow-empty", "-m", "moved"});
    git_in(other, {"tag", "v1"});
    git_in(other, {"tag", "-a", "-m", "remote v2", "v2"});
    git_in(other, {"push", "-q", "origin", "v1", "v2"});
  }
  // Does not peel the tag: for the annotated v2 this is the id of the tag object, not of the
  // commit it points to.
  std::string target(const std::string& reference) const {
    return trimmed(git({"rev-parse", reference}));
  }
  // Asks inside origin itself, so it works for objects that the local repository does not have
  // yet.
  std::string origin_target(const std::string& reference) const {
    return trimmed(git_in(origin, {"rev-parse", reference}));
  }
};

Json changed_tag(const std::string& name, const std::string& local, const std::string& remote) {
  return {{"name", name}, {"localTarget", local}, {"remoteTarget", remote}};
}

TEST(TagReconciliation, ReplacesTheTagsInOneTransaction) {
  ReconcileRepository repo;
  // The names are unsorted, v2 is given twice and v3 does not differ. The plan still lists v1 and
  // then v2, each once.
  const auto plans = repo.ok("query_changed_upstream_tags", {{"names", {"v2", "v3", "v1", "v2"}}});
  const Json plan = {{"contractVersion", 1},
                     {"remote", "origin"},
                     {"fetchUrl", repo.origin.string()},
                     {"tags",
                      {changed_tag("v1", repo.target("refs/tags/v1"), repo.origin_target("refs/tags/v1")),
                       changed_tag("v2", repo.target("refs/tags/v2"), repo.origin_target("refs/tags/v2"))}}};
  EXPECT_EQ(plans.dump(), Json({{"contractVersion", 1}, {"plans", {plan}}}).dump());
  // The query has to talk to the remote, yet it adds nothing to the command log.
  EXPECT_TRUE(repo.logged().empty());

  // Taken before the reconcile to show that its fetch leaves the remote-tracking refs alone.
  const auto tracking = repo.git({"for-each-ref", "refs/remotes"});
  const auto answer = repo.ok("reconcile_upstream_tags", {{"plan", plan}});
  EXPECT_EQ(answer["output"], "Reconciled 2 local tags with origin.");
  EXPECT_EQ(answer["contractVersion"], 1);
  EXPECT_EQ(repo.target("refs/tags/v1"), repo.origin_target("refs/tags/v1"));
  EXPECT_EQ(repo.target("refs/tags/v2"), repo.origin_target("refs/tags/v2"));
  // A peeled target would make this "commit"; "tag" shows that v2 is still annotated after the
  // move.
  EXPECT_EQ(trimmed(repo.git({"cat-file", "-t", "v2"})), "tag");
  EXPECT_EQ(repo.git({"for-each-ref", "refs/remotes"}), tracking);
  for (const auto& tag : plan["tags"]) {
    // The reflog file itself: `git reflog` skips entries that are no commit.
    const auto log =
        testing::read_file(repo.path() / ".git/logs/refs/tags" / tag["name"].get<std::string>());
    // The file ends in a newline, so the search starts one character before it. For "x\ny\n" it
    // starts at index 2, finds the newline at 1 and takes "y\n". With a single entry `rfind` gives
    // `npos`, and adding 1 wraps to 0, which takes the whole file.
    const auto last = log.substr(log.rfind('\n', log.size() - 2) + 1);
    // A reflog entry begins with the old and the new id, so this proves that the tag went straight
    // from the planned local target to the remote one.
    EXPECT_TRUE(last.starts_with(tag["localTarget"].get<std::string>() + " " +
                                 tag["remoteTarget"].get<std::string>() + " "))
        << log;
    EXPECT_TRUE(last.ends_with("\tQuorvanta: reconcile tags with upstream\n")) << log;
  }
  std::vector<std::string> objects = {plan["tags"][0]["remoteTarget"].get<std::string>(),
                                      plan["tags"][1]["remoteTarget"].get<std::string>()};
  // The fetch names the ids in sorted order, which need not be the order of the tag names.
  std::ranges::sort(objects);
  // Objects are fetched by id with an empty refmap, so no configured refspec updates a ref. Their
  // types are then read, and a single `update-ref --stdin` moves both tags together.
  EXPECT_EQ(repo.logged(),
            (std::vector<std::string>{
                "git fetch --no-tags --no-prune --no-prune-tags --no-recurse-submodules --refmap= -- "
                "origin " + objects[0] + " " + objects[1],
                "git cat-file '--batch-check=%(objectname) %(objecttype)'",
                "git update-ref --no-deref --create-reflog -m 'Quorvanta: reconcile tags with upstream' --stdin"}));
  EXPECT_TRUE(tag_reconciliation_recorded());
  // Reconciling leaves no undo entry behind, although it overwrites local tags.
  EXPECT_EQ(repo.undo().error(), "there is nothing to undo");

  // Nothing is left to reconcile.
  EXPECT_EQ(repo.ok("query_changed_upstream_tags", {{"names", {"v1", "v2"}}})["plans"], Json::array());
}

TEST(TagReconciliation, EveryRemoteHasItsOwnPlan) {
  ReconcileRepository repo;
  const auto second = repo.root().path() / "second.git";
  repo.git({"init", "-q", "--bare", second.string()});
  repo.git({"remote", "add", "second", second.string()});
  repo.git_in(repo.other, {"push", "-q", second.string(), "HEAD:refs/heads/main", "v1"});
  repo.git_in(repo.other, {"commit", "-q", "--allow-empty", "-m", "second"});
  repo.git_in(repo.other, {"tag", "-f", "v1"});
  // v1 was pushed here once already, so moving it needs force. Now v1 has three targets: main's
  // commit locally, "moved" on origin and "second" on the second remote.
  repo.git_in(repo.other, {"push", "-q", "--force", second.string(), "v1"});
  const auto plans = repo.ok("query_changed_upstream_tags", {{"names", {"v1"}}})["plans"];
  // An assertion, because the lines below index both plans.
  ASSERT_EQ(plans.size(), 2u);
  EXPECT_EQ(plans[0]["remote"], "origin");
  EXPECT_EQ(plans[0]["tags"][0]["remoteTarget"], repo.origin_target("refs/tags/v1"));
  EXPECT_EQ(plans[1]["remote"], "second");
  EXPECT_EQ(plans[1]["tags"][0]["remoteTarget"], trimmed(repo.git_in(second, {"rev-parse", "v1"})));

  // Reconciled with one, the tag now differs from the other only.
  repo.ok("reconcile_upstream_tags", {{"plan", plans[1]}});
  const auto after = repo.ok("query_changed_upstream_tags", {{"names", {"v1"}}})["plans"];
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0]["remote"], "origin");
}

TEST(TagReconciliation, ASubsetInNameOrderIsAcceptedAndAnythingElseRefused) {
  ReconcileRepository repo;
  const auto plan = repo.ok("query_changed_upstream_tags", {{"names", {"v1", "v2"}}})["plans"][0];
  // Compared after the refusals to show that none of them touched the repository.
  const auto before = repo.state();
  struct Case {
    std::string name;
    std::function<void(Json&)> change;
  };
  // Each case spoils one part of a valid plan. Swapping the tags alone is enough for a refusal, so
  // the name order is part of the contract, and the last case names a target that the remote does
  // not advertise.
  const std::vector<Case> cases = {
      {"unordered", [](Json& p) { std::swap(p["tags"][0], p["tags"][1]); }},
      {"contract version", [](Json& p) { p["contractVersion"] = 2; }},
      {"fetch URL", [](Json& p) { p["fetchUrl"] = "elsewhere"; }},
      {"target", [](Json& p) { p["tags"][0]["remoteTarget"] = std::string(40, '0'); }},
  };
  for (const auto& test : cases) {
    // A fresh copy for each case keeps the changes from adding up.
    auto changed = plan;
    test.change(changed);
    EXPECT_EQ(repo.refused("reconcile_upstream_tags", {{"plan", changed}}), kTagsChanged) << test.name;
  }
  // An empty plan fails the count check, which has its own text and the same limits as the query.
  auto empty = plan;
  empty["tags"] = Json::array();
  EXPECT_EQ(repo.refused("reconcile_upstream_tags", {{"plan", empty}}),
            "Expected between 1 and 1,000 rejected tags.");
  EXPECT_EQ(repo.state(), before);
  EXPECT_TRUE(repo.logged().empty());

  // Only v2, as an array of the plan's values.
  const Json subset = Json::array({1, "origin", repo.origin.string(),
                                   Json::array({Json::array({plan["tags"][1]["name"],
                                                             plan["tags"][1]["localTarget"],
                                                             plan["tags"][1]["remoteTarget"]})})});
  // The array form is read by position: version, remote, URL, tags, and within a tag its name,
  // local target and remote target. The count in the message has no singular form.
  EXPECT_EQ(repo.ok("reconcile_upstream_tags", {{"plan", subset}})["output"],
            "Reconciled 1 local tags with origin.");
  EXPECT_EQ(repo.target("refs/tags/v2"), repo.origin_target("refs/tags/v2"));
  // v1 was left out of the subset, so it keeps its local target although it still differs from
  // origin.
  EXPECT_EQ(repo.target("refs/tags/v1"), plan["tags"][0]["localTarget"]);
}

TEST(TagReconciliation, TagsSharingARemoteTargetFetchItOnce) {
  ReconcileRepository repo;
  repo.git({"tag", "w"});
  // Tags the same commit as the other clone's v1, so both names lead to one object on origin.
  repo.git_in(repo.other, {"tag", "w", "v1"});
  repo.git_in(repo.other, {"push", "-q", "origin", "w"});
  const auto plan = repo.ok("query_changed_upstream_tags", {{"names", {"w", "v1"}}})["plans"][0];
  ASSERT_EQ(plan["tags"].size(), 2u);
  const auto shared = repo.origin_target("refs/tags/v1");
  // Sorted by name, v1 comes before w although the query named w first.
  EXPECT_EQ(plan["tags"][0]["remoteTarget"], shared);
  EXPECT_EQ(plan["tags"][1]["remoteTarget"], shared);
  repo.ok("reconcile_upstream_tags", {{"plan", plan}});
  // Two tags are updated, but their common id appears once in the fetch.
  EXPECT_EQ(repo.logged().front(),
            "git fetch --no-tags --no-prune --no-prune-tags --no-recurse-submodules --refmap= -- "
            "origin " + shared);
  EXPECT_EQ(repo.target("refs/tags/w"), shared);
  EXPECT_EQ(repo.target("refs/tags/v1"), shared);
}

// Git runs this hook with the state as its first argument and the refs on standard input, and a
// failure in the prepared state aborts the whole transaction. Only v2 is objected to, so an
// unchanged v1 shows that both updates were in the same one.
TEST(TagReconciliation, ATransactionRefusedByAHookChangesNoTag) {
  ReconcileRepository repo;
  const auto plan = repo.ok("query_changed_upstream_tags", {{"names", {"v1", "v2"}}})["plans"][0];
  // Refuses any transaction that would touch v2 once it is prepared.
  testing::write_script(repo.path() / ".git/hooks/reference-transaction",
                        "[ \"$1\" = prepared ] || exit 0\n"
                        "if grep -q refs/tags/v2; then exit 1; fi\n");
  const auto tags = repo.git({"for-each-ref", "refs/tags"});
  const auto refusal = repo.refused("reconcile_upstream_tags", {{"plan", plan}});
  EXPECT_TRUE(refusal.starts_with("Git failed: ")) << refusal;
  EXPECT_EQ(repo.git({"for-each-ref", "refs/tags"}), tags);
}

TEST(TagReconciliation, QueryRefusals) {
  ReconcileRepository repo;
  // The limit counts names as given, before duplicates are merged: 1001 times v1 is refused.
  std::vector<std::string> many(1001, "v1");
  EXPECT_EQ(repo.refused("query_changed_upstream_tags", {{"names", many}}),
            "Expected between 1 and 1,000 rejected tags.");
  EXPECT_EQ(repo.refused("query_changed_upstream_tags", {{"names", Json::array()}}),
            "Expected between 1 and 1,000 rejected tags.");
  many.pop_back();
  // Exactly 1,000 names are still accepted, and as they are all v1 they give one plan.
  EXPECT_EQ(repo.ok("query_changed_upstream_tags", {{"names", many}})["plans"].size(), 1u);
  // One missing tag refuses the whole query, even though v1 would have had a plan.
  EXPECT_EQ(repo.refused("query_changed_upstream_tags", {{"names", {"v1", "gone"}}}),
            "A rejected tag is invalid or no longer exists locally. Fetch again before "
            "reconciling.");

  // An unreachable remote fails the query of every remote.
  repo.git({"remote", "add", "broken", (repo.root().path() / "missing.git").string()});
  // Origin still answers here, but its plan is not returned on its own.
  const auto unreachable = repo.refused("query_changed_upstream_tags", {{"names", {"v1"}}});
  EXPECT_TRUE(unreachable.starts_with("Git failed: ")) << unreachable;
  EXPECT_EQ(unreachable.find("Reconciled"), std::string::npos);

  // Without remotes nothing differs.
  repo.git({"remote", "remove", "broken"});
  repo.git({"remote", "remove", "origin"});
  EXPECT_EQ(repo.ok("query_changed_upstream_tags", {{"names", {"v1"}}}).dump(),
            Json({{"contractVersion", 1}, {"plans", Json::array()}}).dump());
}

}  // namespace
}  // namespace quorvanta::remote_actions
