// The user's own Git LFS (`git lfs install` in their home) reads keys from
// the repository's own configuration that name programs: an extension's
// clean and smudge programs and a custom transfer agent. The program's own
// work starts none of them, and the user's own actions run them as Git does.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "commands/app_state.hpp"
#include "commit_details/patch_notes.hpp"
#include "support/git_fixture.hpp"
#include "support/git_output.hpp"
#include "support/process.hpp"
#include "support/stand_in.hpp"
#include "support/test_app.hpp"

namespace quorvanta {
namespace {

namespace fs = std::filesystem;
using testing::GitFixture;

bool git_lfs_installed() {
  support::ProcessSpec spec;
  spec.program = "git";
  spec.arg("lfs").arg("version");
  const auto ran = support::run_process(spec);
  return ran && ran->status.success();
}

// A repository whose `*.bin` files Git LFS keeps, set up by the user's own
// `git lfs install`, and a program that marks each start and passes its
// input through.
class LfsRepository : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!git_lfs_installed()) GTEST_SKIP() << "git-lfs is not installed (scripts/install-deps.sh brings it)";
    markers_ = repo_.root().path() / "markers";
    fs::create_directories(markers_);
    marker_ = repo_.root().path() / "marker";
    testing::write_script(marker_, "echo \"$*\" > \"" + markers_.string() + "/$1-$$\"\nexec cat\n");
    repo_.git({"lfs", "install"});
    repo_.git({"config", "user.name", "User"});
    repo_.git({"config", "user.email", "user@example.com"});
    // As `git lfs track "*.bin"` writes it.
    first_ = repo_.commit("first", {{".gitattributes", "*.bin filter=lfs diff=lfs merge=lfs -text\n"},
                                    {"a.bin", "large one\n"},
                                    {"a.txt", "one\n"}});
    app_.handle.register_state(std::make_unique<commands::AppState>(
        repo_.root().path() / "repositories.json", std::nullopt));
  }

  Json call(const std::string& name, Json arguments) {
    arguments["path"] = repo_.path().string();
    auto answer = app_.call(name, arguments);
    EXPECT_TRUE(answer.has_value()) << name << ": " << answer.error();
    return answer ? *answer : Json();
  }

  std::vector<std::string> markers() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(markers_)) found.push_back(entry.path().filename().string());
    std::ranges::sort(found);
    return found;
  }

  bool ran(std::string_view prefix) const {
    return std::ranges::any_of(markers(), [prefix](const std::string& name) { return name.starts_with(prefix); });
  }

  GitFixture repo_;
  testing::TestApp app_;
  fs::path markers_;
  fs::path marker_;
  std::string first_;
};

TEST_F(LfsRepository, AnExtensionRunsOnlyOnTheUsersOwnActions) {
  repo_.git({"config", "lfs.extension.mark.clean", marker_.string() + " clean %f"});
  repo_.git({"config", "lfs.extension.mark.smudge", marker_.string() + " smudge %f"});
  repo_.git({"config", "lfs.extension.mark.priority", "0"});
  testing::write_file(repo_.path() / "a.bin", "large two\n");

  const auto status = call("query_working_tree_status", {{"generation", 1}});
  EXPECT_NE(status.dump().find("a.bin"), std::string::npos) << status.dump();
  const auto patch = call("query_working_tree_file_patch", {{"filePath", "a.bin"},
                                                            {"staged", false},
                                                            {"whitespace", "show"},
                                                            {"generation", 1}});
  EXPECT_NE(patch.dump().find(commit_details::patch::kComparedWithoutLfsExtension), std::string::npos)
      << patch.dump();
  (void)call("query_line_blame", {{"revision", "HEAD"}, {"filePath", "a.bin"}, {"startLine", 1},
                                  {"endLine", 1}, {"generation", 1}});
  (void)call("query_commit_history", {{"query", ""}, {"cursor", nullptr}, {"limit", 50},
                                      {"generation", 1}, {"pinnedBranches", Json::array()}});
  (void)call("query_commit_details", {{"commit", first_}, {"generation", 1}});
  (void)call("query_commit_file_patch",
             {{"commit", first_}, {"filePath", "a.bin"}, {"whitespace", "show"}, {"generation", 1}});
  EXPECT_EQ(markers(), std::vector<std::string>{});

  // Staging cleans the file through Git LFS, which runs the extension.
  (void)call("stage_working_tree_paths", {{"paths", Json::array({"a.bin"})}});
  EXPECT_TRUE(ran("clean")) << testing::trimmed(repo_.git({"status", "--short"}));
}

TEST_F(LfsRepository, ATransferAgentRunsOnlyOnTheUsersOwnActions) {
  const auto remote = repo_.root().path() / "remote.git";
  repo_.git({"init", "-q", "--bare", "--initial-branch=main", remote.string()});
  repo_.git({"remote", "add", "origin", "file://" + remote.string()});
  repo_.git({"push", "-q", "-u", "origin", "main"});
  // Another clone adds a Git LFS file upstream.
  const auto other = repo_.root().path() / "other";
  repo_.git({"clone", "-q", "file://" + remote.string(), other.string()});
  repo_.git({"-C", other.string(), "lfs", "install"});
  testing::write_file(other / "b.bin", "large new\n");
  repo_.git({"-C", other.string(), "add", "b.bin"});
  repo_.git({"-C", other.string(), "commit", "-q", "-m", "new large file"});
  repo_.git({"-C", other.string(), "push", "-q", "origin", "main"});
  const auto published = testing::trimmed(repo_.git({"-C", other.string(), "rev-parse", "HEAD"}));

  // The agent only marks: Git LFS then finds no answer and gives up.
  const auto agent = repo_.root().path() / "agent";
  testing::write_script(agent, "echo > \"" + markers_.string() + "/agent-$$\"\nexit 1\n");
  repo_.git({"config", "lfs.standalonetransferagent", "mark"});
  repo_.git({"config", "lfs.customtransfer.mark.path", agent.string()});

  (void)call("fetch_all_remotes", {{"automatic", true}});
  EXPECT_EQ(testing::trimmed(repo_.git({"rev-parse", "origin/main"})), published);
  (void)call("query_working_tree_status", {{"generation", 1}});
  EXPECT_EQ(markers(), std::vector<std::string>{});

  // The user's own pull checks the new file out through Git LFS, which asks
  // the repository's agent for it.
  const auto pulled =
      app_.call("pull_branch", {{"path", repo_.path().string()}, {"branch", "main"}, {"remote", "origin"}});
  EXPECT_TRUE(ran("agent")) << (pulled ? pulled->dump() : pulled.error());
}

}  // namespace
}  // namespace quorvanta
