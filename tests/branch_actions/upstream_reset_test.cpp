/*
 * Checks the reset of a local branch to its remote branch, which works in two steps. Planning
 * answers a record with the branch's head, the upstream commit, whether the branch is checked out
 * here and how far both sides have moved apart. Executing takes that record back and refuses it
 * when the repository no longer agrees with it. A checked-out branch is reset with its local
 * changes stashed before and reapplied after, and nothing is recorded for undo; a branch checked
 * out nowhere has only its reference moved, which can be undone. The fixture builds the diverged
 * history these tests share.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "branch_actions/branch_repository.hpp"
#include "branch_actions/upstream_reset.hpp"
#include "git_command/git_command.hpp"
#include "support/json.hpp"
#include "tool_compatibility/observations.hpp"

namespace quorvanta::branch_actions::upstream_reset {
namespace {

using testing::BranchRepository;
using testing::read_file;
using testing::write_file;

TEST(UpstreamResetNames, Normalisation) {
  // Only one leading form is removed, the longer one first: refs/remotes/remotes/x becomes
  // remotes/x and not x, since a remote may itself be called remotes. A bare prefix leaves an
  // empty name, which planning refuses below.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"refs/remotes/origin/main", "origin/main"},
      {"remotes/origin/main", "origin/main"},
      {"origin/main", "origin/main"},
      {"refs/remotes/", ""},
      {"remotes/", ""},
      {"refs/remotes/remotes/x", "remotes/x"},
  };
  for (const auto& [upstream, normalised] : cases) {
    EXPECT_EQ(normalize_upstream(upstream), normalised) << upstream;
  }
}

// main: two commits of its own (l1, l2) and three behind origin/main (u1..u3);
// topic: at the base, checked out nowhere.
class UpstreamReset : public ::testing::Test {
 protected:
  void SetUp() override {
    base = repo.commit("base", {{"a.txt", "base\n"}});
    repo.add_origin();
    // topic is made before main gains its own commits, so it stays at the base and is simply
    // behind origin/main.
    repo.git({"branch", "topic"});
    repo.git({"checkout", "-q", "-b", "incoming"});
    repo.commit("u1", {{"a.txt", "upstream\n"}});
    repo.commit("u2", {{"u.txt", "2\n"}});
    upstream = repo.commit("u3", {{"u.txt", "3\n"}});
    // The commits are made on a helper branch and pushed under the name main, which puts origin's
    // main ahead without touching the local one.
    repo.git({"push", "-q", "origin", "incoming:main"});
    repo.git({"checkout", "-q", "main"});
    // The forced -D is needed because main does not contain u1 to u3, and a plain -d refuses to
    // delete an unmerged branch.
    repo.git({"branch", "-q", "-D", "incoming"});
    // The local commits touch only l.txt. In main, a.txt therefore still reads base while upstream
    // has changed it, which the conflict test relies on.
    repo.commit("l1", {{"l.txt", "1\n"}});
    local = repo.commit("l2", {{"l.txt", "2\n"}});
    repo.git({"fetch", "-q", "origin"});
  }

  // The directory is passed explicitly because the answer depends on the worktree the question
  // comes from. The shorter overload asks from the repository's own directory.
  commands::Answer plan(const std::string& branch, const std::string& upstream_text,
                        const std::filesystem::path& from) {
    return app.call("plan_branch_upstream_reset",
                    {{"path", from.string()}, {"branch", branch}, {"upstream", upstream_text}});
  }
  commands::Answer plan(const std::string& branch, const std::string& upstream_text = "origin/main") {
    return plan(branch, upstream_text, repo.path());
  }
  commands::Answer execute(const Json& reviewed) {
    return repo.call("execute_branch_upstream_reset", {{"plan", reviewed}});
  }

  BranchRepository repo;
  testing::TestApp app;
  std::string base, upstream, local;
};

TEST_F(UpstreamReset, PlansTheSameForEveryFormOfTheUpstream) {
  for (const std::string form : {"refs/remotes/origin/main", "remotes/origin/main", "origin/main"}) {
    const auto answer = plan("main", form);
    ASSERT_TRUE(answer) << answer.error();
    // The upstream comes back in its short form whichever form was asked for. The counts are l1
    // and l2 for localAhead, and u1, u2 and u3 for remoteAhead.
    EXPECT_EQ(answer->dump(), Json({{"contractVersion", 1},
                                    {"branch", "main"},
                                    {"upstream", "origin/main"},
                                    {"head", local},
                                    {"target", upstream},
                                    {"current", true},
                                    {"localAhead", 2},
                                    {"remoteAhead", 3}})
                                  .dump());
  }
}

TEST_F(UpstreamReset, PlanningRefusals) {
  // One remote name is the beginning of the other, so a/b/HEAD could be split in two ways. The
  // addresses need not exist, as planning works from what is available locally.
  repo.git({"remote", "add", "a", "/nowhere/a"});
  repo.git({"remote", "add", "a/b", "/nowhere/ab"});
  repo.git({"tag", "-a", "-m", "annotated", "annotated", base});
  // Git refuses to point a branch at a tag object; another program may not.
  write_file(repo.path() / ".git" / "refs" / "heads" / "tagged", repo.id("refs/tags/annotated") + "\n");
  // With topic checked out in a second worktree, moving its reference from here would leave that
  // worktree's files and index behind, hence the refusal in the table.
  const auto linked = repo.add_worktree("linked", "topic");
  const auto before = repo.state();
  struct Case {
    std::string branch;
    std::string upstream;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"bad..name", "origin/main", "Git failed: fatal: 'bad..name' is not a valid branch name"},
      {"main", "elsewhere/main", "choose an upstream from a configured remote"},
      {"main", "refs/remotes/", "choose an upstream from a configured remote"},
      // The longest remote name wins: the branch part of a/b/HEAD is HEAD.
      {"main", "a/b/HEAD", "Git failed: fatal: 'HEAD' is not a valid branch name"},
      {"topic", "origin/main",
       "branch `topic` is checked out in `" + linked.string() +
           "`; change to that worktree before resetting it"},
      {"absent", "origin/main", "local branch `absent` does not exist"},
      {"main", "origin/absent", "upstream `origin/absent` is not available locally; fetch it before resetting"},
      {"tagged", "origin/main", "upstream reset requires branch refs that point directly to commits"},
  };
  for (const auto& test : cases) {
    const auto refused = plan(test.branch, test.upstream);
    ASSERT_FALSE(refused) << test.branch << " " << test.upstream;
    EXPECT_EQ(refused.error(), test.error);
  }
  EXPECT_EQ(repo.state(), before);

  // The same request succeeds when made from the worktree that has topic checked out, and there
  // the branch counts as current.
  const auto inside = plan("topic", "origin/main", linked);
  ASSERT_TRUE(inside) << inside.error();
  EXPECT_EQ((*inside)["current"], true);
  // A detached worktree at the branch's commit refuses nothing.
  repo.git_in(linked, {"switch", "-q", "--detach"});
  EXPECT_TRUE(plan("topic"));
}

TEST_F(UpstreamReset, AStalePlanChangesNothing) {
  const auto reviewed = plan("topic");
  ASSERT_TRUE(reviewed) << reviewed.error();
  auto old_version = *reviewed;
  // Only the version differs, and this alone makes the plan stale, although branch and upstream
  // are where they were.
  old_version["contractVersion"] = 0;
  const auto before = repo.state();
  const auto refused_version = execute(old_version);
  ASSERT_FALSE(refused_version);
  EXPECT_EQ(refused_version.error(), "branch, upstream, or checkout changed; review the reset again");
  EXPECT_EQ(repo.state(), before);

  // Switching to topic moves no reference, but the plan was made with current false. Executing it
  // now would move the checked-out branch without its files, so the checkout is compared as well.
  repo.git({"switch", "-q", "topic"});
  const auto moved_head = execute(*reviewed);
  ASSERT_FALSE(moved_head);
  EXPECT_EQ(moved_head.error(), "branch, upstream, or checkout changed; review the reset again");
  // Switching back undoes the first cause, so the next refusal can only come from the moved
  // branch.
  repo.git({"switch", "-q", "main"});

  // topic now points at local instead of the base, so the head in the plan is out of date. Going
  // on would drop commits the plan never showed.
  repo.git({"update-ref", "refs/heads/topic", local});
  const auto after_commit = repo.state();
  const auto moved_branch = execute(*reviewed);
  ASSERT_FALSE(moved_branch);
  EXPECT_EQ(moved_branch.error(), "branch, upstream, or checkout changed; review the reset again");
  EXPECT_EQ(repo.state(), after_commit);
}

TEST_F(UpstreamReset, TheCheckedOutBranchKeepsItsLocalChanges) {
  write_file(repo.path() / "s.txt", "staged\n");
  repo.git({"add", "s.txt"});
  // The index and the working file now hold different texts, which shows whether the two are
  // restored separately.
  write_file(repo.path() / "s.txt", "staged then changed\n");
  write_file(repo.path() / "new.txt", "untracked\n");
  // An older stash must survive the reset. Pushing it with -u removes new.txt from the directory,
  // so the file is written again to be an untracked change of its own.
  repo.git({"stash", "push", "-q", "-u", "-m", "older", "--", "new.txt"});
  write_file(repo.path() / "new.txt", "untracked\n");
  const auto stashes = repo.git({"stash", "list", "--format=%H %gs"});

  const auto reviewed = plan("main");
  ASSERT_TRUE(reviewed) << reviewed.error();
  const auto result = execute(*reviewed);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ((*result)["stashed"], true);
  // This is the line `git reset --hard` prints, with the commit shortened to seven digits.
  EXPECT_EQ((*result)["output"], "HEAD is now at " + upstream.substr(0, 7) + " u3");
  EXPECT_EQ(repo.id("refs/heads/main"), upstream);
  // The path :s.txt reads the index. If the stash were reapplied without its index, the staged
  // text would be gone and only the later one left.
  EXPECT_EQ(repo.git({"show", ":s.txt"}), "staged\n");
  EXPECT_EQ(read_file(repo.path() / "s.txt"), "staged then changed\n");
  EXPECT_EQ(read_file(repo.path() / "new.txt"), "untracked\n");
  // Ids and messages are the same as before, so the automatic stash was dropped and the older one
  // was not.
  EXPECT_EQ(repo.git({"stash", "list", "--format=%H %gs"}), stashes);
  // The successful reset is noted as an observation under the path of the Git program in use, so
  // the same program has to be looked up here.
  const auto git = git_command::command();
  ASSERT_TRUE(git);
  EXPECT_TRUE(tool_compatibility::observation("git", git->program.string(), "git_branch_upstream_reset"));
  // The reset of the checked-out branch records nothing to undo.
  EXPECT_FALSE(repo.undo());
}

TEST_F(UpstreamReset, AConflictingReapplyKeepsTheAutoStash) {
  // The commit u1 changed the same line from base to upstream, so reapplying this edit after the
  // reset has to conflict.
  write_file(repo.path() / "a.txt", "local\n");
  const auto reviewed = plan("main");
  ASSERT_TRUE(reviewed) << reviewed.error();
  const auto result = execute(*reviewed);
  ASSERT_FALSE(result);
  const auto stash = repo.id("refs/stash");
  // refs/stash is the newest stash, here the automatic one, and the message names its id so that
  // the user can find the changes. Only the beginning is compared, because what follows is Git's
  // own wording.
  EXPECT_TRUE(result.error().starts_with("reset main to origin/main; could not reapply "
                                         "local changes; auto-stash " + stash +
                                         " was retained: Git failed: "))
      << result.error();
  // The call fails, yet the branch has moved: the error concerns only the reapplied changes, and
  // the reset is not taken back.
  EXPECT_EQ(repo.id("refs/heads/main"), upstream);
  EXPECT_EQ(repo.git({"stash", "list", "--format=%gs"}),
            "On main: Quorvanta auto-stash before resetting main to origin/main\n");
}

// Another stash made while the reset ran must not be dropped in place of the
// automatic one.
TEST_F(UpstreamReset, DropsOnlyItsOwnAutoStash) {
  const auto hook = repo.path() / ".git" / "hooks" / "reference-transaction";
  // Git runs this hook around reference updates and passes the phase as the first argument. The
  // script waits for a committed update with HEAD already at the upstream commit, that is, after
  // the reset, and then makes a stash of its own. The marker file is written before that stash,
  // because stashing updates references and runs the hook again; without it the script would call
  // itself without end. The marker lies outside the working tree, so no stash picks it up.
  write_file(hook,
             "#!/bin/sh\n"
             "[ \"$1\" = committed ] || exit 0\n"
             "[ \"$(git rev-parse HEAD)\" = " + upstream + " ] || exit 0\n"
             "[ -e ../intruded ] && exit 0\n"
             "touch ../intruded\n"
             "echo intruder > intruder.txt\n"
             "git stash push -q -u -m intruder\n");
  // Git skips a hook that is not executable.
  std::filesystem::permissions(hook, std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::add);
  write_file(repo.path() / "mine.txt", "mine\n");

  const auto reviewed = plan("main");
  ASSERT_TRUE(reviewed) << reviewed.error();
  const auto result = execute(*reviewed);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(repo.id("refs/heads/main"), upstream);
  EXPECT_EQ(read_file(repo.path() / "mine.txt"), "mine\n");
  // The intruder is now on top and the automatic stash below it. Neither is dropped: the changes
  // in mine.txt are back, but the top entry is not the one the reset made, so a spare copy is kept
  // rather than losing a foreign stash.
  EXPECT_EQ(repo.git({"stash", "list", "--format=%gs"}),
            "On main: intruder\n"
            "On main: Quorvanta auto-stash before resetting main to origin/main\n");
}

TEST_F(UpstreamReset, ABranchCheckedOutNowhereMovesAndCanBeUndone) {
  const auto reviewed = plan("topic");
  ASSERT_TRUE(reviewed) << reviewed.error();
  EXPECT_EQ((*reviewed)["current"], false);
  const auto before = repo.state();
  // The plan travels as an array of its values as well.
  Json as_array = Json::array();
  // An array carries no field names, so the values have to stay in the order in which the plan
  // lists them.
  for (const auto& [key, value] : reviewed->items()) as_array.push_back(value);
  const auto result = execute(as_array);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ((*result)["stashed"], false);
  EXPECT_EQ(repo.id("refs/heads/topic"), upstream);
  // The reference is updated with its own reflog message, which lets a user tell this move from
  // others.
  EXPECT_EQ(repo.git({"reflog", "-1", "--format=%gs", "topic"}), "Quorvanta reset to upstream\n");
  const auto after = repo.state();
  const auto undone = repo.undo();
  ASSERT_TRUE(undone) << undone.error();
  EXPECT_EQ((*undone)["message"], "Undid Reset topic to origin/main.");
  // The state from before is reached by the reference alone, since no file or index was involved
  // in moving topic.
  EXPECT_EQ(repo.state(), before);
  ASSERT_TRUE(repo.redo());
  EXPECT_EQ(repo.state(), after);

  // After the redo topic is already at the target, so head and target are equal. Planning still
  // answers, and executing succeeds without moving anything.
  const auto nothing_to_do = plan("topic");
  ASSERT_TRUE(nothing_to_do);
  const auto already = execute(*nothing_to_do);
  ASSERT_TRUE(already) << already.error();
  EXPECT_EQ((*already)["output"], "Branch is already at the upstream target.");
  EXPECT_EQ((*already)["stashed"], false);
}

TEST_F(UpstreamReset, PlanArgumentDecoding) {
  const auto reviewed = plan("topic");
  ASSERT_TRUE(reviewed);
  auto missing = *reviewed;
  missing.erase("head");
  const auto refused = execute(missing);
  ASSERT_FALSE(refused);
  // The start of the message is left open; it must name the argument plan somewhere and end with
  // the missing field.
  EXPECT_TRUE(refused.error().ends_with("missing field `head`")) << refused.error();
  EXPECT_NE(refused.error().find("`plan`"), std::string::npos) << refused.error();
  const auto not_a_record = execute("topic");
  ASSERT_FALSE(not_a_record);
  EXPECT_TRUE(not_a_record.error().ends_with(
      "invalid type: string \"topic\", expected struct BranchUpstreamResetPlan"))
      << not_a_record.error();
  auto negative = *reviewed;
  // The counts are unsigned, so a negative one is refused while the plan is decoded, before it is
  // compared with the repository.
  negative["localAhead"] = -1;
  EXPECT_TRUE(execute(negative).error().ends_with("invalid value: integer `-1`, expected u64"));
  // A repeated field never reaches the command: the argument text is refused.
  const auto duplicate =
      support::json::parse_strict(R"({"plan":{"head":"a","head":"b"}})");
  ASSERT_FALSE(duplicate);
  EXPECT_NE(duplicate.error().find("duplicate field `head`"), std::string::npos) << duplicate.error();
}

}  // namespace
}  // namespace quorvanta::branch_actions::upstream_reset
