#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "app_diagnostics/app_diagnostics.hpp"
#include "support/diagnostics_capture.hpp"
#include "repository/index_lock_retry.hpp"
#include "repository/inspection.hpp"
#include "repository/inspection_readers.hpp"
#include "repository/repository_app.hpp"
#include "support/git_fixture.hpp"
#include "support/stand_in.hpp"

namespace quorvanta::repository {
namespace {

namespace fs = std::filesystem;
using testing::canonical_text;
using testing::GitFixture;
using testing::RepositoryApp;

// What to open, and the summary keys that must hold exactly these values.
struct OpenCase {
  fs::path path;
  Json expected;
};

struct InspectionCase {
  std::string name;
  std::function<OpenCase(GitFixture&)> prepare;
};

void conflicting_branches(GitFixture& repo) {
  repo.commit("base", {{"a.txt", "base\n"}});
  repo.git({"checkout", "-q", "-b", "topic"});
  repo.commit("topic", {{"a.txt", "topic\n"}});
  repo.git({"checkout", "-q", "main"});
  repo.commit("main", {{"a.txt", "main\n"}});
}

const std::vector<InspectionCase>& inspection_cases() {
  static const std::vector<InspectionCase> cases = {
      {"Bare",
       [](GitFixture& repo) {
         const auto bare = repo.root() / "bare.git";
         repo.git({"init", "-q", "--bare", "-b", "trunk", bare.string()});
         const auto shown = canonical_text(bare);
         return OpenCase{bare,
                         {{"name", "bare.git"},
                          {"path", shown},
                          {"worktreePath", nullptr},
                          {"gitDirectory", shown},
                          {"gitCommonDirectory", shown},
                          {"head", {{"kind", "unborn"}, {"name", "trunk"}}},
                          {"isBare", true},
                          {"repositoryState", "clean"}}};
       }},
      {"Subdirectory",
       [](GitFixture& repo) {
         repo.commit("first", {{"sub/deeper/file.txt", "x\n"}});
         const auto top = canonical_text(repo.path());
         return OpenCase{repo.path() / "sub" / "deeper",
                         {{"name", "repo"},
                          {"path", top},
                          {"worktreePath", top},
                          {"gitDirectory", top + "/.git"},
                          {"isBare", false}}};
       }},
      {"LinkedWorktree",
       [](GitFixture& repo) {
         const auto id = repo.commit("first", {{"a.txt", "1\n"}});
         const auto linked = repo.root() / "linked";
         repo.git({"worktree", "add", "-q", "-b", "topic", linked.string()});
         const auto main_git = canonical_text(repo.path() / ".git");
         return OpenCase{linked,
                         {{"name", "linked"},
                          {"path", canonical_text(linked)},
                          {"gitDirectory", main_git + "/worktrees/linked"},
                          {"gitCommonDirectory", main_git},
                          {"head", {{"kind", "branch"}, {"name", "topic"}, {"commit", id}}},
                          {"branches", 2}}};
       }},
      {"Unborn",
       [](GitFixture& repo) {
         return OpenCase{repo.path(),
                         {{"head", {{"kind", "unborn"}, {"name", "main"}}},
                          {"branches", 0},
                          {"tags", 0},
                          {"remotes", Json::array()}}};
       }},
      {"Detached",
       [](GitFixture& repo) {
         const auto id = repo.commit("first", {{"a.txt", "1\n"}});
         repo.git({"tag", "v1"});
         repo.git({"checkout", "-q", "--detach"});
         return OpenCase{repo.path(),
                         {{"head", {{"kind", "detached"}, {"commit", id}}}, {"tags", 1}}};
       }},
      {"TwoPushUrls",
       [](GitFixture& repo) {
         repo.git({"remote", "add", "upstream", "https://example.com/up.git"});
         repo.git({"remote", "add", "origin", "https://example.com/fetch.git"});
         repo.git({"remote", "set-url", "--add", "--push", "origin", "https://example.com/p1.git"});
         repo.git({"remote", "set-url", "--add", "--push", "origin", "https://example.com/p2.git"});
         return OpenCase{repo.path(),
                         {{"remotes",
                           {{{"name", "origin"},
                             {"fetchUrl", "https://example.com/fetch.git"},
                             {"pushUrl", "https://example.com/p2.git"}},
                            {{"name", "upstream"},
                             {"fetchUrl", "https://example.com/up.git"},
                             {"pushUrl", "https://example.com/up.git"}}}}}};
       }},
      {"RebaseWithConflicts",
       [](GitFixture& repo) {
         conflicting_branches(repo);
         repo.git({"checkout", "-q", "topic"});
         EXPECT_ANY_THROW(repo.git({"rebase", "main"}));
         return OpenCase{repo.path(), {{"repositoryState", "rebase"}}};
       }},
      {"MergeWithConflicts",
       [](GitFixture& repo) {
         conflicting_branches(repo);
         EXPECT_ANY_THROW(repo.git({"merge", "topic"}));
         return OpenCase{repo.path(), {{"repositoryState", "merge"}}};
       }},
      {"ConflictWithoutOperation",
       [](GitFixture& repo) {
         repo.commit("base", {{"a.txt", "base\n"}});
         testing::write_file(repo.path() / "a.txt", "stashed\n");
         repo.git({"stash", "-q"});
         repo.commit("main", {{"a.txt", "main\n"}});
         EXPECT_ANY_THROW(repo.git({"stash", "apply"}));
         return OpenCase{repo.path(), {{"repositoryState", "conflict"}}};
       }},
  };
  return cases;
}

void PrintTo(const InspectionCase& test, std::ostream* out) { *out << test.name; }

class Inspection : public ::testing::TestWithParam<InspectionCase> {};

TEST_P(Inspection, OpensAsTheInterfaceSeesIt) {
  GitFixture repo;
  RepositoryApp app;
  const auto [path, expected] = GetParam().prepare(repo);
  // Asked before the opening, so that no kept summary answers it.
  const auto root = repository_root(path);
  const auto answer = app.call("open_repository", {{"path", path.string()}});
  ASSERT_TRUE(answer.has_value()) << answer.error();
  const auto& summary = (*answer)["currentRepository"];
  for (const auto& [key, value] : expected.items()) {
    EXPECT_EQ(summary[key], value) << key;
  }
  // The folder the reads that need nothing else work in is the summary's.
  ASSERT_TRUE(root.has_value()) << root.error().message();
  EXPECT_EQ(root->string(), summary["path"].get<std::string>());
}

INSTANTIATE_TEST_SUITE_P(Repositories, Inspection, ::testing::ValuesIn(inspection_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(InspectionAnswer, IsWrittenInItsDeclaredShape) {
  GitFixture repo;
  RepositoryApp app;
  const auto id = repo.commit("first", {{"a.txt", "1\n"}});
  repo.git({"tag", "v1"});
  repo.git({"remote", "add", "origin", "https://example.com/r.git"});
  const auto top = canonical_text(repo.path());
  const auto answer = app.call("open_repository", {{"path", repo.path().string()}});
  ASSERT_TRUE(answer.has_value()) << answer.error();

  const std::string summary =
      R"({"name":"repo","path":")" + top + R"(","worktreePath":")" + top + R"(","gitDirectory":")" +
      top + R"(/.git","gitCommonDirectory":")" + top +
      R"(/.git","head":{"kind":"branch","name":"main","commit":")" + id +
      R"("},"branches":1,"tags":1,"isBare":false,"repositoryState":"clean","remotes":[{"name":"origin","fetchUrl":"https://example.com/r.git","pushUrl":"https://example.com/r.git"}]})";
  EXPECT_EQ(answer->dump(), R"({"contractVersion":1,"currentRepository":)" + summary +
                                R"(,"recentRepositories":[{"path":")" + top +
                                R"(","name":"repo","available":true,"repository":)" + summary +
                                "}]}");
}

// The diagnostics lines of the inspection stages, without time stamps and event keys.
std::vector<std::string> stage_lines(const testing::DiagnosticsCapture& diagnostics) {
  std::vector<std::string> lines;
  for (const auto& line : diagnostics.lines("repository_inspection")) {
    lines.push_back(line.substr(line.find(" repository_inspection ") + 23));
  }
  return lines;
}

TEST(InspectionStages, AreTimedInOrder) {
  GitFixture repo;
  testing::TempDirectory config;
  const testing::DiagnosticsCapture diagnostics(config.path());
  RepositoryApp app;
  repo.commit("first", {{"a.txt", "1\n"}});
  const std::string shown = repo.path().string();
  ASSERT_TRUE(app.call("open_repository", {{"path", shown}}).has_value());

  const auto lines = stage_lines(diagnostics);
  // Each stage once as started and once as finished, in the order they run.
  std::vector<std::string> seen;
  for (const auto& line : lines) {
    if (line.find("phase=started") != std::string::npos) {
      seen.push_back(line.substr(6, line.find(' ') - 6));
      EXPECT_TRUE(line.ends_with(" repo=" + shown)) << line;
    } else {
      EXPECT_NE(line.find(" outcome=success repo=" + shown), std::string::npos) << line;
    }
  }
  // Once for the open, once more for the recent list it answers.
  const std::vector<std::string> once = {"path", "core_paths", "worktree_root", "references",
                                         "head", "status",     "remotes"};
  std::vector<std::string> stages = once;
  stages.insert(stages.end(), once.begin(), once.end());
  EXPECT_EQ(seen, stages);
  EXPECT_EQ(lines.size(), 2 * stages.size());
}

TEST(InspectionStages, ANonexistentPathEndsAtThePathStageWithoutGit) {
  testing::TempDirectory config;
  testing::ScopedEnvironment environment;
  // Any Git run would leave this mark.
  testing::write_script(config / "git", "touch \"" + (config / "git-ran").string() + "\"\n");
  environment.set("QUORVANTA_GIT", (config / "git").string());
  const testing::DiagnosticsCapture diagnostics(config.path());
  RepositoryApp app;
  const std::string missing = (config / "nowhere").string();

  EXPECT_EQ(app.call("open_repository", {{"path", missing}}).error(),
            "repository path does not exist: " + missing);
  const auto lines = stage_lines(diagnostics);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "stage=path phase=started repo=" + missing);
  EXPECT_TRUE(lines[1].starts_with("stage=path phase=finished duration_ms=")) << lines[1];
  EXPECT_TRUE(lines[1].ends_with(" outcome=error repo=" + missing)) << lines[1];
  EXPECT_FALSE(fs::exists(config / "git-ran"));
}

TEST(InspectionErrors, NameWhatIsWrong) {
  GitFixture repo;
  RepositoryApp app;
  const auto outside = repo.root() / "plain";
  fs::create_directories(outside);
  EXPECT_EQ(app.call("open_repository", {{"path", outside.string()}}).error(),
            "path is not a Git repository: " + outside.string());
  // Cut at the NUL, the path would name the repository itself.
  const auto cut = repo.path().string() + std::string("\0/elsewhere", 11);
  EXPECT_EQ(app.call("open_repository", {{"path", cut}}).error(),
            "repository path does not exist: " + cut);
  // The root alone is refused in the same words.
  EXPECT_EQ(repository_root(outside).error().message(), "path is not a Git repository: " + outside.string());
  EXPECT_EQ(repository_root(cut).error().message(), "repository path does not exist: " + cut);
}

RepositoryError index_lock_error() {
  return RepositoryError::git_failed("fatal: Unable to create '/r/.git/INDEX.LOCK': File exists.");
}

TEST(IndexLockRetry, RetriesOnlyWhileTheLockIsReported) {
  struct RetryCase {
    int failures;             // transient failures before success
    RepositoryError failure;  // what each failure is
    int expected_calls;
    bool expected_success;
  };
  const std::vector<RetryCase> cases = {
      {0, index_lock_error(), 1, true},
      {3, index_lock_error(), 4, true},
      {8, index_lock_error(), 9, true},
      {100, index_lock_error(), 9, false},
      {100, RepositoryError::git_failed("fatal: bad object"), 1, false},
      // The same words in another case are not transient.
      {100, RepositoryError::git_unavailable("unable to create index.lock"), 1, false},
  };
  for (const auto& [failures, failure, expected_calls, expected_success] : cases) {
    int calls = 0;
    const auto result = retry_transient_index_lock([&]() -> std::expected<int, RepositoryError> {
      ++calls;
      if (calls <= failures) return std::unexpected(failure);
      return calls;
    });
    EXPECT_EQ(calls, expected_calls) << failure.message();
    EXPECT_EQ(result.has_value(), expected_success) << failure.message();
    if (!result) {
      EXPECT_EQ(result.error(), failure);
    }
  }
}

TEST(InspectionReaders, ReadRemotesByName) {
  const auto remotes = inspection::read_remotes(
      "origin\thttps://a (fetch)\n"
      "origin\thttps://b (push)\n"
      "origin\thttps://c (push)\n"
      "solo   https://s  (fetch)\n"
      "Zed\tz (fetch)\n"
      "Zed\tz (push)\n"
      "noname (fetch)\n"
      "broken\thttps://x (pull)\n"
      "\thttps://y (fetch)");
  EXPECT_EQ(remotes, (std::vector<RemoteSummary>{{"Zed", "z", "z"},
                                                 {"origin", "https://a", "https://c"},
                                                 {"solo", "https://s", std::nullopt}}));
}

}  // namespace
}  // namespace quorvanta::repository
