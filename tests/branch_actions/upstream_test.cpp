/*
 * Checks how an upstream is suggested for a branch, queried, set and removed. Both the query and
 * the change take the commit the caller last saw and refuse when the branch has moved from it.
 * Setting an upstream that is known locally leaves Git to write the configuration, while one not
 * yet fetched has its remote and merge keys written directly, one after the other. The last
 * fixture puts a script in place of Git to make the second of these writes fail and to see the
 * first one taken back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "branch_actions/branch_repository.hpp"
#include "branch_actions/upstream.hpp"
#include "git_command/git_command.hpp"
#include "process_environment/discovery_cache.hpp"
#include "support/scoped_environment.hpp"
#include "support/stand_in.hpp"
#include "tool_compatibility/observations.hpp"
#include "support/own_git.hpp"

namespace quorvanta::branch_actions {
namespace {

using testing::BranchRepository;

// The observation is kept under the path of the Git program, so it has to be looked up through the
// Git in use now. The answer is also false when no Git is found.
bool upstream_capability_recorded() {
  const auto git = git_command::command();
  return git && tool_compatibility::observation("git", git->program.string(), "git_branch_upstream")
                    .has_value();
}

TEST(BranchUpstreamSuggestion, OriginFirstThenByName) {
  // Builds summaries that hold nothing but a name; the two other fields stay empty because the
  // suggestion is tested on names alone.
  const auto remotes = [](std::vector<std::string> names) {
    std::vector<repository::RemoteSummary> list;
    for (auto& name : names) list.push_back({std::move(name), std::nullopt, std::nullopt});
    return list;
  };
  struct Case {
    std::vector<std::string> remotes;
    std::vector<std::string> remote_branches;
    std::optional<std::string> suggestion;
  };
  // A remote that already has a branch of this name goes first, so zeta/topic wins over beta
  // although beta sorts earlier. If none has it, origin is taken, or else the first remote by
  // name, which gives beta/topic even though that branch does not exist yet. Without remotes there
  // is no suggestion.
  const std::vector<Case> cases = {
      {{"alpha", "origin"}, {"alpha/topic", "origin/topic"}, "origin/topic"},
      {{"zeta", "Beta", "alpha"}, {"alpha/topic", "zeta/topic"}, "alpha/topic"},
      {{"zeta", "beta"}, {"zeta/topic"}, "zeta/topic"},
      {{"zeta", "beta"}, {"zeta/other"}, "beta/topic"},
      {{"zeta", "origin"}, {}, "origin/topic"},
      {{}, {}, std::nullopt},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(suggested_upstream(remotes(test.remotes), "topic", test.remote_branches), test.suggestion)
        << test.remotes.size();
  }
}

TEST(BranchUpstreamSuggestion, RemoteBranchNames) {
  // The second line ends in a carriage return, which must not become part of the name, and the
  // slash inside feature/x is kept.
  const auto names = remote_branch_names("refs/remotes/origin/main\nrefs/remotes/origin/feature/x\r\n");
  ASSERT_TRUE(names);
  EXPECT_EQ(*names, (std::vector<std::string>{"origin/main", "origin/feature/x"}));
  // The last text has one good line before the bad one. The whole list is refused, so a caller
  // never works with a partial one.
  for (const std::string bad : {"refs/remotes/\n", "refs/heads/main\n", "refs/remotes/a\nx\n"}) {
    const auto refused = remote_branch_names(bad);
    ASSERT_FALSE(refused) << bad;
    EXPECT_EQ(refused.error().message(), "Git failed: remote branch references could not be read");
  }
}

class BranchUpstreamCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    head = repo.commit("first", {{"a.txt", "1\n"}});
    repo.add_origin();
    // The fetch makes origin/main known locally. topic is created afterwards and never pushed, so
    // origin/topic does not exist.
    repo.git({"fetch", "-q", "origin"});
    repo.git({"branch", "topic"});
  }

  // The upstream is a Json value and not a string, so that a test can pass null to remove it.
  commands::Answer change(const Json& upstream, const std::string& expected) {
    return repo.call("change_branch_upstream",
                     {{"branch", "topic"}, {"upstream", upstream}, {"expectedTarget", expected}});
  }
  std::string config(const std::string& key) {
    try {
      // Printing all values of the key would reveal one written twice. Git exits with an error
      // when the key is missing, which arrives here as an exception and is turned into a text that
      // can be compared.
      return repo.git({"config", "--local", "--get-all", key});
    } catch (const std::runtime_error&) {
      return "<unset>";
    }
  }

  // Declared before the repository, so it is in place while the repository is built and is
  // destroyed after it.
  testing::OwnGit own_git_;  // the upstream observation is this test's alone
  BranchRepository repo;
  std::string head;
};

TEST_F(BranchUpstreamCommands, QueryReportsUpstreamsAndRefusesAStaleTarget) {
  const auto query = [&](const std::string& expected) {
    return repo.call("query_branch_upstream", {{"branch", "topic"}, {"expectedTarget", expected}});
  };
  const auto none = query(head);
  ASSERT_TRUE(none) << none.error();
  // origin/topic is suggested although it is not among the remote branches, since it is the name a
  // first push would create.
  EXPECT_EQ(none->dump(), Json({{"contractVersion", 1},
                                {"branch", "topic"},
                                {"target", head},
                                {"upstream", nullptr},
                                {"suggestedUpstream", "origin/topic"},
                                {"remoteBranches", {"origin/main"}}})
                              .dump());
  // The upstream may be a local branch. Once one is set, it is also the suggestion, in place of
  // origin/topic.
  repo.git({"branch", "-q", "--set-upstream-to=main", "topic"});
  const auto local = query(head);
  ASSERT_TRUE(local) << local.error();
  EXPECT_EQ((*local)["upstream"], "main");
  EXPECT_EQ((*local)["suggestedUpstream"], "main");

  // An id other than the head stands for a branch that moved since it was read. Query and change
  // both refuse it, each with its own wording.
  const auto stale = query("0000000000000000000000000000000000000000");
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error(),
            "branch `topic` changed or could not be read; refresh the branch before "
            "changing its upstream");
  const auto stale_change = change("origin/main", "0000000000000000000000000000000000000000");
  ASSERT_FALSE(stale_change);
  EXPECT_EQ(stale_change.error(), "branch `topic` changed; review the upstream action again");
}

TEST_F(BranchUpstreamCommands, SetsWithAndWithoutARemoteTrackingBranchAndRemoves) {
  const auto refused_slashless = change("origin", head);
  ASSERT_FALSE(refused_slashless);
  EXPECT_EQ(refused_slashless.error(), "upstream must be formatted as remote/branch");
  const auto refused_remote = change("elsewhere/main", head);
  ASSERT_FALSE(refused_remote);
  EXPECT_EQ(refused_remote.error(), "remote `elsewhere` is not configured");
  // Null asks for removal, but topic has no upstream yet, so the error comes from Git itself.
  const auto nothing_to_remove = change(nullptr, head);
  ASSERT_FALSE(nothing_to_remove);
  EXPECT_NE(nothing_to_remove.error().find("Git failed: fatal:"), std::string::npos)
      << nothing_to_remove.error();
  // None of the three failures may count as proof that this Git can change an upstream.
  EXPECT_FALSE(upstream_capability_recorded());

  // The spaces around the name are trimmed. origin/main has been fetched, so Git can set it, and
  // the success is then recorded.
  ASSERT_TRUE(change(" origin/main ", head));
  EXPECT_EQ(config("branch.topic.remote"), "origin\n");
  EXPECT_EQ(config("branch.topic.merge"), "refs/heads/main\n");
  EXPECT_TRUE(upstream_capability_recorded());

  // Not fetched or published yet: the keys are written directly; the text
  // splits at its first slash.
  ASSERT_TRUE(change("origin/feature/x", head));
  EXPECT_EQ(config("branch.topic.remote"), "origin\n");
  // Splitting at the first slash gives the remote origin and the branch feature/x; a split at the
  // last one would look for a remote called origin/feature.
  EXPECT_EQ(config("branch.topic.merge"), "refs/heads/feature/x\n");

  // Blank text removes the upstream just as null does. It is set again at the end of each round,
  // because otherwise the second round would have nothing to remove and would fail.
  for (const Json& blank : {Json(""), Json("  ")}) {
    ASSERT_TRUE(change(blank, head));
    EXPECT_EQ(config("branch.topic.merge"), "<unset>");
    ASSERT_TRUE(change("origin/main", head));
  }
}

// A Git that fails the one write of the merge key (and, when asked, the
// unset that restores the remote key) and is the real Git otherwise.
class BranchUpstreamFaults : public BranchUpstreamCommands {
 protected:
  void SetUp() override {
    BranchUpstreamCommands::SetUp();
    const auto script = repo.root().path() / "failing-git";
    // The script walks through the arguments and remembers the previous one. It fails when the
    // merge key directly follows --replace-all, and on --unset-all only while FAIL_UNSET is not
    // empty. Any other call is handed to the real Git with its arguments unchanged.
    testing::write_script(script,
                          "for a in \"$@\"; do\n"
                          "  [ \"$a\" = branch.topic.merge ] && [ \"$prev\" = --replace-all ] && "
                          "{ echo 'error: merge key refused' >&2; exit 1; }\n"
                          "  [ \"$a\" = --unset-all ] && [ -n \"$FAIL_UNSET\" ] && "
                          "{ echo 'error: unset refused' >&2; exit 1; }\n"
                          "  prev=$a\n"
                          "done\n"
                          "exec git \"$@\"\n");
    environment.set("QUORVANTA_GIT", script.string());
    // The Git program found earlier may still be cached, so the cache is moved on for the new
    // setting to take effect.
    discovery_cache::advance();
  }
  testing::ScopedEnvironment environment;
};

TEST_F(BranchUpstreamFaults, RestoresTheRemoteKeyWhenTheMergeKeyCannotBeWritten) {
  // The remote key gets a value first, so the test can tell restoring it from merely deleting the
  // new one.
  repo.git({"config", "branch.topic.remote", "previous"});
  // origin/unpublished was never fetched, so the keys are written directly: the remote becomes
  // origin, the merge key is refused, and the remote has to return to previous. Otherwise the
  // branch would be left with a remote and no matching merge key.
  const auto failed = change("origin/unpublished", head);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Git failed: error: merge key refused");
  EXPECT_EQ(config("branch.topic.remote"), "previous\n");
  EXPECT_FALSE(upstream_capability_recorded());

  // Now the step that restores the remote key fails too. Both errors are reported, the original
  // one first, so the user learns that the configuration was left half changed.
  environment.set("FAIL_UNSET", "1");
  const auto double_failure = change("origin/unpublished", head);
  ASSERT_FALSE(double_failure);
  EXPECT_EQ(double_failure.error(),
            "Git failed: error: merge key refused; could not restore the previous "
            "upstream remote: Git failed: error: unset refused");
}

}  // namespace
}  // namespace quorvanta::branch_actions
