#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "repository/repository_app.hpp"
#include "support/git_fixture.hpp"
#include "support/scoped_environment.hpp"
#include "support/stand_in.hpp"

namespace quorvanta::repository {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::canonical_text;
using testing::GitFixture;
using testing::RepositoryApp;

Json clone_arguments(std::string url, const fs::path& parent, std::string directory) {
  return {{"url", std::move(url)},
          {"parent", parent.string()},
          {"directoryName", std::move(directory)}};
}

TEST(Clone, ClonesALocalBareRepositoryByPath) {
  GitFixture repo;
  RepositoryApp app;
  const auto id = repo.commit("first", {{"a.txt", "1\n"}});
  const auto bare = repo.root() / "origin.git";
  repo.git({"clone", "-q", "--bare", repo.path().string(), bare.string()});

  const auto answer = app.call("clone_repository", clone_arguments("  " + bare.string() + " ",
                                                                   repo.root().path(), " copy "));
  ASSERT_TRUE(answer.has_value()) << answer.error();
  const auto destination = canonical_text(repo.root() / "copy");
  EXPECT_EQ((*answer)["contractVersion"], 1);
  const auto& summary = (*answer)["repository"];
  EXPECT_EQ(summary["path"], destination);
  EXPECT_EQ(summary["head"], (Json{{"kind", "branch"}, {"name", "main"}, {"commit", id}}));
  EXPECT_EQ(summary["remotes"][0]["fetchUrl"], bare.string());
  EXPECT_TRUE((*answer)["output"].get<std::string>().starts_with("Cloning into")) << answer->dump();
  EXPECT_EQ(answer->begin().key(), "contractVersion");

  const auto logged = git_operation_log::query(destination);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].command, "git clone --progress -- " + bare.string() + " " + destination);
  EXPECT_TRUE(logged[0].succeeded);

  EXPECT_EQ(app.call("clone_repository", clone_arguments(bare.string(), repo.root().path(), "copy"))
                .error(),
            "clone destination already exists: " + destination);
}

class CloneWithStandInGit : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::write_script(tools_ / "git", std::string(R"(
if [ "$1" = --version ]; then echo "git version 2.40.0"; exit 0; fi
touch ")") + (tools_ / "git-ran").string() + R"("
eval destination=\${$#}
eval source=\${$(($# - 1))}
case "$source" in
  slow://*) mkdir "$destination"; echo "Cloning into '$destination'..." >&2; exec sleep 1000 ;;
esac
echo "fatal: stand-in refuses" >&2
exit 128
)");
    testing::write_script(tools_ / "shell", "exit 0\n");
    environment_.set("QUORVANTA_GIT", (tools_ / "git").string())
        .set("SHELL", (tools_ / "shell").string());
    fs::create_directories(parent_);
    testing::write_file(file_, "x");
  }

  bool git_ran() const { return fs::exists(tools_ / "git-ran"); }

  testing::TempDirectory tools_;
  testing::TempDirectory root_;
  fs::path parent_ = fs::canonical(root_.path()) / "parent";
  fs::path file_ = root_ / "file.txt";
  testing::ScopedEnvironment environment_;
  RepositoryApp app_;
};

TEST_F(CloneWithStandInGit, RefusesInvalidRequestsInOrderBeforeRunningGit) {
  const auto missing = (root_ / "missing").string();
  struct Case {
    std::string url;
    std::string parent;
    std::string directory;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"   ", missing, "", "enter a repository URL"},
      {" -oops", missing, "", "enter a repository URL that does not begin with \"-\""},
      {"--upload-pack=touch /tmp/x", parent_, "x",
       "enter a repository URL that does not begin with \"-\""},
      {"u", missing, "", "repository path does not exist: " + missing},
      {"u", file_, "",
       "clone destination parent is not a directory: " + file_.string()},
      {"u", "relative", "x", "clone destination parent is not an absolute path: relative"},
      {"u", parent_.string() + "\nx", "x",
       "clone destination parents must not contain NUL, line feed or carriage return "
       "characters"},
      {"u", parent_, " \t", "enter a destination folder name"},
      {"u", parent_, "a/b", "invalid destination folder name `a/b`"},
      {"u", parent_, "/a", "invalid destination folder name `/a`"},
      {"u", parent_, "./a", "invalid destination folder name `./a`"},
      {"u", parent_, " . ", "invalid destination folder name `.`"},
      {"u", parent_, "..", "invalid destination folder name `..`"},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(app_.call("clone_repository", clone_arguments(test.url, test.parent, test.directory))
                  .error(),
              test.error)
        << test.url << " | " << test.directory;
  }
  EXPECT_FALSE(git_ran());
  EXPECT_EQ(
      app_.call("cancel_clone_repository", {{"parent", missing}, {"directoryName", "x"}}).error(),
      "repository path does not exist: " + missing);
  EXPECT_EQ(
      app_.call("cancel_clone_repository", {{"parent", parent_.string()}, {"directoryName", ".."}})
          .error(),
      "invalid destination folder name `..`");
}

TEST_F(CloneWithStandInGit, HandsAPlainFolderNameAndTheUrlToGit) {
  const auto answer =
      app_.call("clone_repository",
                clone_arguments("https://user:secret@example.com/r.git", parent_, "word/"));
  EXPECT_EQ(answer.error(), "Git failed: fatal: stand-in refuses");
  EXPECT_TRUE(git_ran());
  const auto destination = (parent_ / "word/").string();
  const auto logged = git_operation_log::query(destination);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].command,
            "git clone --progress -- https://***@example.com/r.git " + destination);
  EXPECT_EQ(logged[0].output, "Git failed: fatal: stand-in refuses");
}

TEST_F(CloneWithStandInGit, ACancelFindsTheRunningCloneOnce) {
  const auto link = root_ / "link";
  fs::create_directory_symlink(parent_, link);
  const Json cancel = {{"parent", link.string()}, {"directoryName", "copy"}};
  EXPECT_EQ(app_.call("cancel_clone_repository", cancel), Json(false));

  auto clone = std::async(std::launch::async, [&] {
    return app_.call("clone_repository", clone_arguments("slow://host/r.git", link, "copy"));
  });
  const auto destination = (parent_ / "copy").string();
  bool running = false;
  for (int attempt = 0; attempt < 1000 && !running; ++attempt) {
    const auto entries = *app_.call("query_git_operation_log", {{"path", destination}});
    running =
        entries.size() == 1 && entries[0]["output"].get<std::string>().starts_with("Cloning into");
    if (!running) std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(running);

  EXPECT_EQ(app_.call("cancel_clone_repository", cancel), Json(true));
  ASSERT_EQ(clone.wait_for(60s), std::future_status::ready);
  EXPECT_EQ(clone.get().error(),
            "Git operation cancelled.\nCloning into '" + destination + "'...");
  EXPECT_EQ(app_.call("cancel_clone_repository", cancel), Json(false));
  // What the cancelled clone left stays, and blocks another clone there.
  EXPECT_EQ(
      app_.call("clone_repository", clone_arguments("slow://host/r.git", parent_, "copy")).error(),
      "clone destination already exists: " + destination);
}

}  // namespace
}  // namespace quorvanta::repository
