/*
 * Runs the create_worktree command on real repositories and checks the answer, the branch, start
 * commit and upstream of the new worktree, and the exact text of each refusal. Repositories builds
 * a local repository and its remote on construction, and create() lays a case's names over the
 * arguments the cases share. Cases that succeed leave a worktree and references behind, so each
 * gets a fresh pair; the refused ones share one pair, which is checked for leftovers at the end.
 * The last test puts a script in Git's place that leaves a marker file when it is run.
 */
#include <gtest/gtest.h>

#include "git_operation_log/git_operation_log.hpp"
#include "repository/repository_app.hpp"
#include "support/git_fixture.hpp"
#include "support/scoped_environment.hpp"
#include "support/stand_in.hpp"

namespace quorvanta::repository {
namespace {

namespace fs = std::filesystem;
using testing::GitFixture;
using testing::RepositoryApp;

// A repository with a local branch "feature" and a tag "v1" at its first
// commit, and a second local repository as its remote "origin", where
// "feature" has moved on and "remote-only" exists.
struct Repositories {
  Repositories() {
    local_ = repo_.commit("first", {{"a.txt", "1\n"}});
    repo_.git({"branch", "feature"});
    repo_.git({"tag", "v1"});
    const auto upstream = (root_ / "upstream").string();
    repo_.git({"clone", "-q", repo_.path().string(), upstream});
    // The clone has "feature" only as origin/feature, so this checkout creates the local branch
    // there that the next commit moves on.
    repo_.git({"-C", upstream, "checkout", "-q", "feature"});
    repo_.git({"-C", upstream, "commit", "-q", "--allow-empty", "-m", "remote feature"});
    remote_feature_ = rev_parse(upstream, "HEAD");
    repo_.git({"-C", upstream, "checkout", "-q", "-b", "remote-only"});
    repo_.git({"-C", upstream, "commit", "-q", "--allow-empty", "-m", "remote only"});
    remote_only_ = rev_parse(upstream, "HEAD");
    // The remote is added but not fetched, so refs/remotes stays empty until create_worktree
    // fetches. The refusal test relies on this to show that nothing was fetched.
    repo_.git({"remote", "add", "origin", upstream});
  }

  std::string rev_parse(const std::string& repository, const std::string& revision) {
    auto id = repo_.git({"-C", repository, "rev-parse", revision});
    // Drops the line feed that ends Git's output, so that the id equals the "commit" value in the
    // answer.
    id.pop_back();
    return id;
  }

  commands::Answer create(const Json& names, const std::string& directory = "wt") {
    Json arguments = {
        {"path", repo_.path().string()}, {"parent", root_.string()}, {"directoryName", directory}};
    // Names a case leaves out stay absent, while those given as nullptr arrive as JSON null. The
    // cases use both forms, and both must mean "not asked for".
    arguments.update(names);
    return app_.call("create_worktree", arguments);
  }

  GitFixture repo_;
  RepositoryApp app_;
  // Symbolic links are resolved so that paths built from this one match those in the answers. It
  // is initialized from repo_ and must stay declared after it.
  fs::path root_ = fs::canonical(repo_.root().path());
  // Three different commits in one line: "feature" and "v1" stand at local_, remote_feature_ is
  // one commit further, and remote_only_ one more. The start of a new worktree therefore tells
  // which reference was used.
  std::string local_, remote_feature_, remote_only_;
};

TEST(CreateWorktree, EachCombinationOfRemoteAndNewBranch) {
  struct Case {
    std::string name;
    Json names;
    std::string branch;  // the new worktree's branch
    std::string start;   // the commit it starts at: "local", "remote-feature" or "remote-only"
    std::string upstream;
    // The sourceBranch listed afterwards: set only when a new branch is made and the name given is
    // a local branch. "feature" with "nb" gives "feature"; the tag "v1" with "nb" gives null.
    Json source;
    std::string fetched = {};  // the remote branch that was fetched, if any
  };
  // With a remote, a new branch starts at the remote's commit even if a local branch has the same
  // name, but without a new branch the existing local one is used where it stands. An upstream is
  // set only when the local branch is created under the remote branch's own name. The spaces in
  // the first case must be trimmed.
  const std::vector<Case> cases = {
      {"remote and new branch from a local branch",
       {{"branch", " feature "}, {"remote", " origin "}, {"newBranch", " nb "}},
       "nb",
       "remote-feature",
       "",
       "feature",
       "feature"},
      {"remote and new branch, no such local branch",
       {{"branch", "remote-only"}, {"remote", "origin"}, {"newBranch", "nb"}},
       "nb",
       "remote-only",
       "",
       nullptr,
       "remote-only"},
      {"remote, the local branch exists",
       {{"branch", "feature"}, {"remote", "origin"}, {"newBranch", nullptr}},
       "feature",
       "local",
       "",
       nullptr,
       "feature"},
      {"remote, no local branch yet",
       {{"branch", "remote-only"}, {"remote", "origin"}},
       "remote-only",
       "remote-only",
       "origin/remote-only",
       nullptr,
       "remote-only"},
      {"new branch from a local branch",
       {{"branch", "feature"}, {"newBranch", "nb"}},
       "nb",
       "local",
       "",
       "feature"},
      {"new branch from a tag",
       {{"branch", "v1"}, {"newBranch", "nb"}},
       "nb",
       "local",
       "",
       nullptr},
      {"the branch itself",
       {{"branch", "feature"}, {"remote", nullptr}},
       "feature",
       "local",
       "",
       nullptr},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    Repositories fresh;
    const auto answer = fresh.create(test.names);
    ASSERT_TRUE(answer.has_value()) << answer.error();
    const auto destination = fresh.root_ / "wt";
    const auto start = test.start == "local"            ? fresh.local_
                       : test.start == "remote-feature" ? fresh.remote_feature_
                                                        : fresh.remote_only_;
    const auto& opened = (*answer)["currentRepository"];
    EXPECT_EQ(opened["path"], destination.string());
    EXPECT_EQ(opened["head"], (Json{{"kind", "branch"}, {"name", test.branch}, {"commit", start}}));
    // Git prints one line for a branch that exists, empty if it has no upstream. The expected "\n"
    // thus also proves that the branch is there; a missing branch would print nothing.
    EXPECT_EQ(fresh.repo_.git(
                  {"for-each-ref", "--format=%(upstream:short)", "refs/heads/" + test.branch}),
              test.upstream.empty() ? "\n" : test.upstream + "\n");
    // With a remote the fetch brings its branch even when a local one is used.
    if (!test.fetched.empty()) {
      EXPECT_EQ(fresh.rev_parse(fresh.repo_.path().string(), "refs/remotes/origin/" + test.fetched),
                test.fetched == "feature" ? fresh.remote_feature_ : fresh.remote_only_);
    }

    const auto listed = fresh.app_.call("list_worktrees", {{"path", fresh.repo_.path().string()}});
    ASSERT_TRUE(listed.has_value()) << listed.error();
    // Git lists the main worktree first, so the new one is at index 1. The size is asserted before
    // that element is read.
    ASSERT_EQ(listed->size(), 2u);
    EXPECT_EQ((*listed)[1]["path"], destination.string());
    EXPECT_EQ((*listed)[1]["sourceBranch"], test.source);
  }
}

TEST(CreateWorktree, RefusesBadRequestsAndChangesNothing) {
  Repositories fixture;
  auto& root_ = fixture.root_;
  // An empty directory already counts as taken, although "git worktree add" by itself would accept
  // one.
  fs::create_directory(root_ / "taken");
  struct Case {
    Json names;
    std::string directory;
    std::string error;
  };
  // Messages quote the trimmed name: " or igin " is reported as `or igin`. An empty new branch
  // name is an error and not the same as none. Only the last case gets as far as adding the
  // worktree, so its text comes from Git.
  const std::vector<Case> cases = {
      {{{"branch", "feature"}},
       "taken",
       "worktree destination already exists: " + (root_ / "taken").string()},
      {{{"branch", " \t"}}, "wt", "enter a branch name"},
      {{{"branch", "feature"}, {"newBranch", ""}}, "wt", "enter a branch name"},
      {{{"branch", "feature"}, {"remote", " "}}, "wt", "enter a remote name"},
      {{{"branch", "feature"}, {"remote", " or igin "}},
       "wt",
       "invalid remote name `or igin`"},
      {{{"branch", "a..b"}}, "wt", "invalid branch name `a..b`"},
      {{{"branch", "feature"}, {"newBranch", "HEAD"}},
       "wt",
       "invalid branch name `HEAD`"},
      {{{"branch", "feature"}, {"remote", "upstream"}},
       "wt",
       "remote `upstream` is not configured in this repository"},
      {{{"branch", "no-such-branch"}},
       "wt",
       "Git failed: fatal: invalid reference: no-such-branch"},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(fixture.create(test.names, test.directory).error(), test.error) << test.names.dump();
  }
  EXPECT_FALSE(fs::exists(root_ / "wt"));
  EXPECT_EQ(fixture.repo_.git({"for-each-ref", "refs/remotes"}), "");  // nothing fetched
  const auto logged = git_operation_log::query(fixture.repo_.path());
  ASSERT_EQ(logged.size(), 1u);  // only the add of the branch that does not exist
  EXPECT_EQ(logged[0].command,
            "git worktree add -- " + (root_ / "wt").string() + " no-such-branch");
}

// Names that Git would read as options never reach Git.
TEST(CreateWorktreeWithStandInGit, RefusesOptionLikeNamesBeforeRunningGit) {
  testing::TempDirectory tools;
  testing::ScopedEnvironment environment;
  const auto ran = tools / "git-ran";
  // A version query is answered without leaving the marker, so only other runs of Git count. Those
  // create the file and fail.
  testing::write_script(tools / "git",
                        "if [ \"$1\" = --version ]; then echo 'git version 2.40.0'; "
                        "exit 0; fi\ntouch '" +
                            ran.string() + "'\nexit 1\n");
  testing::write_script(tools / "shell", "exit 0\n");
  environment.set("QUORVANTA_GIT", (tools / "git").string())
      .set("SHELL", (tools / "shell").string());
  // Created after the variables are set, so that it cannot pick up the real Git or shell before
  // them.
  RepositoryApp app;

  // " -b" shows that the check for a leading dash looks at the trimmed name.
  const std::vector<std::pair<Json, std::string>> cases = {
      {{{"branch", "--force"}}, "enter a branch name that does not begin with \"-\""},
      {{{"branch", "feature"}, {"newBranch", " -b"}},
       "enter a branch name that does not begin with \"-\""},
      {{{"branch", "feature"}, {"remote", "--upload-pack=x"}},
       "enter a remote name that does not begin with \"-\""},
      {{{"branch", "feature"}, {"remote", "a b"}}, "invalid remote name `a b`"},
  };
  for (const auto& [names, error] : cases) {
    // The folder is no repository, which does not matter as the names must be refused before Git
    // is asked about it.
    Json arguments = {{"path", tools.path().string()},
                      {"parent", tools.path().string()},
                      {"directoryName", "wt"}};
    arguments.update(names);
    EXPECT_EQ(app.call("create_worktree", arguments).error(), error) << names.dump();
  }
  EXPECT_FALSE(fs::exists(ran));
}

}  // namespace
}  // namespace quorvanta::repository
