// A repository's own configuration, through the commands the window sends:
// settings Git never reads, or that cost the program's own work nothing,
// leave every answer as in the same repository without them; a setting the
// tables do not know pauses the program's own work only, never the user's;
// and in a repository that names its own programs, the program's own work
// starts none of them while the user's actions behave as Git does.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "commands/app_state.hpp"
#include "support/git_fixture.hpp"
#include "support/git_output.hpp"
#include "support/newer_git.hpp"
#include "support/stand_in.hpp"
#include "support/test_app.hpp"

namespace quorvanta {
namespace {

namespace fs = std::filesystem;
using testing::GitFixture;

using Calls = std::vector<std::pair<std::string, Json>>;

// A clone with a remote, a tracking branch behind and ahead of it, a topic
// branch, a stash, a lost commit and changes in its working tree.
struct Shape {
  std::string head;
  std::string first;
};

Shape make_repository(GitFixture& repo) {
  const auto remote = repo.root().path() / "remote.git";
  repo.git({"init", "-q", "--bare", remote.string()});
  Shape shape;
  shape.first = repo.commit("first", {{"a.txt", "one\ntwo\n"}, {"b.txt", "b\n"}});
  repo.git({"remote", "add", "origin", remote.string()});
  repo.git({"push", "-q", "-u", "origin", "main"});
  repo.commit("remote only", {{"r.txt", "r\n"}});
  repo.git({"push", "-q", "origin", "main"});
  repo.git({"reset", "-q", "--hard", shape.first});
  repo.git({"update-ref", "refs/remotes/origin/main", shape.first});
  repo.git({"branch", "topic"});
  shape.head = repo.commit("second", {{"a.txt", "one\ntwo\nthree\n"}});
  repo.git({"checkout", "-q", "-b", "gone"});
  repo.commit("lost", {{"c.txt", "c\n"}});
  repo.git({"checkout", "-q", "main"});
  repo.git({"branch", "-q", "-D", "gone"});
  testing::write_file(repo.path() / "b.txt", "stashed\n");
  repo.git({"stash", "push", "-q", "-m", "kept"});
  testing::write_file(repo.path() / "a.txt", "one\ntwo\nthree\nfour\n");
  testing::write_file(repo.path() / "u.txt", "u\n");
  return shape;
}

// The reads the window makes on its own, and the plans a user's action reads.
Calls reads(const Shape& shape) {
  return {
      {"open_repository", Json::object()},
      {"query_working_tree_status", {{"generation", 1}}},
      {"query_working_tree_file_patch",
       {{"filePath", "a.txt"}, {"staged", false}, {"whitespace", "show"}, {"generation", 1}}},
      {"query_commit_history",
       {{"query", ""}, {"cursor", nullptr}, {"limit", 50}, {"generation", 1},
        {"pinnedBranches", Json::array()}}},
      {"query_commit_details", {{"commit", shape.head}, {"generation", 1}}},
      {"query_commit_file_patch",
       {{"commit", shape.head}, {"filePath", "a.txt"}, {"whitespace", "show"}, {"generation", 1}}},
      {"query_line_blame",
       {{"revision", "HEAD"}, {"filePath", "a.txt"}, {"startLine", 1}, {"endLine", 3},
        {"generation", 1}}},
      {"list_stashes", Json::object()},
      {"list_reflog", Json::object()},
      {"query_repository_references", {{"query", ""}}},
      {"plan_branch_checkout", {{"branch", "topic"}, {"remote", nullptr}}},
      {"plan_merge", {{"target", "topic"}}},
      {"plan_pull", Json::object()},
  };
}

// The user's actions, one after the other, and the automatic fetch.
Calls actions() {
  return {
      {"stage_working_tree_paths", {{"paths", Json::array({"u.txt"})}}},
      {"discard_working_tree_path", {{"filePath", "a.txt"}}},
      {"create_stash", {{"message", "saved"}}},
      {"fetch_all_remotes", {{"automatic", true}}},
      {"fetch_all_remotes", {{"automatic", false}}},
      {"query_working_tree_status", {{"generation", 2}}},
  };
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Each call's answer (or error), with the repository's location and the
// status's stat-based fingerprint left out; of an action, whether it
// succeeded and its error.
std::vector<std::string> answers(const fs::path& repository, const Calls& calls, bool whole) {
  testing::TestApp app;
  app.handle.register_state(std::make_unique<commands::AppState>(
      repository.parent_path() / "repositories.json", std::nullopt));
  std::vector<std::string> answered;
  for (const auto& [name, arguments] : calls) {
    auto with_path = arguments;
    with_path["path"] = repository.string();
    auto answer = app.call(name, with_path);
    std::string text;
    if (!answer) {
      text = "error: " + answer.error();
    } else if (whole) {
      if (answer->is_object()) answer->erase("fingerprint");
      text = answer->dump(1);
    } else {
      text = "done";
    }
    answered.push_back(name + " " + arguments.dump() + ": " +
                       replace_all(std::move(text), repository.string(), "<repository>"));
  }
  return answered;
}

using KeyAndValue = std::pair<std::string, std::string>;
class SettingsGitNeverReads : public ::testing::TestWithParam<KeyAndValue> {};

TEST_P(SettingsGitNeverReads, LeaveEveryCommandAnsweringAsWithoutThem) {
  const auto [key, value] = GetParam();
  GitFixture template_repo;
  const auto shape = make_repository(template_repo);
  // Copies of one name, so that the answers name the same folder.
  const auto copy = [&](const std::string& parent) {
    const auto to = template_repo.root().path() / parent / "repo";
    fs::create_directories(to.parent_path());
    fs::copy(template_repo.path(), to, fs::copy_options::recursive);
    return to;
  };
  const auto plain = copy("plain");
  const auto keyed = copy("keyed");
  template_repo.git({"-C", keyed.string(), "config", key, value});

  const auto expected_reads = answers(plain, reads(shape), true);
  const auto got_reads = answers(keyed, reads(shape), true);
  ASSERT_EQ(got_reads.size(), expected_reads.size());
  for (std::size_t index = 0; index < got_reads.size(); ++index) {
    EXPECT_EQ(got_reads[index], expected_reads[index]);
    EXPECT_EQ(got_reads[index].find("error:"), std::string::npos) << got_reads[index];
  }
  const auto expected_actions = answers(plain, actions(), false);
  const auto got_actions = answers(keyed, actions(), false);
  EXPECT_EQ(got_actions, expected_actions);
  for (const auto& answer : got_actions) EXPECT_EQ(answer.find("error:"), std::string::npos) << answer;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SettingsGitNeverReads,
    ::testing::Values(KeyAndValue{"clean.requireForce", "false"},
                      KeyAndValue{"remote.origin.gh-resolved", "base"},
                      KeyAndValue{"remote.origin.lfsurl", "https://lfs.example.com/r.git/info/lfs"},
                      KeyAndValue{"core.autocrfl", "true"}),
    [](const auto& info) {
      std::string name;
      for (const char c : info.param.first) {
        if (std::isalnum(static_cast<unsigned char>(c)) != 0) name += c;
      }
      return name;
    });

// Only a Git newer than the tables knows a variable they lack: the program's
// own work is then paused, naming it, and every action of the user's runs.
TEST(SettingsTheTablesLack, PauseTheProgramsOwnWorkAndNeverTheUsers) {
  GitFixture repo;
  const auto shape = make_repository(repo);
  const testing::NewerGit newer(repo.root().path() / "newer", {"core.notYetKnown"});
  repo.git({"config", "core.notYetKnown", "1"});
  testing::TestApp app;
  app.handle.register_state(std::make_unique<commands::AppState>(
      repo.root().path() / "repositories.json", std::nullopt));
  const auto call = [&](const std::string& name, Json arguments) {
    arguments["path"] = repo.path().string();
    return app.call(name, arguments);
  };
  for (const auto& [name, arguments] :
       Calls{{"query_working_tree_status", {{"generation", 1}}},
             {"query_commit_details", {{"commit", shape.head}, {"generation", 1}}},
             {"list_stashes", Json::object()},
             {"fetch_all_remotes", {{"automatic", true}}}}) {
    const auto answer = call(name, arguments);
    ASSERT_FALSE(answer.has_value()) << name;
    EXPECT_NE(answer.error().find("Automatic work is paused for this repository"), std::string::npos)
        << answer.error();
    EXPECT_NE(answer.error().find("core.notyetknown"), std::string::npos) << answer.error();
  }
  for (const auto& [name, arguments] : Calls{
           {"plan_branch_checkout", {{"branch", "topic"}, {"remote", nullptr}}},
           {"plan_merge", {{"target", "topic"}}},
           {"plan_pull", Json::object()},
           {"stage_working_tree_paths", {{"paths", Json::array({"u.txt"})}}},
           {"discard_working_tree_path", {{"filePath", "a.txt"}}},
           {"create_stash", {{"message", "saved"}}},
           {"fetch_all_remotes", {{"automatic", false}}},
       }) {
    const auto answer = call(name, arguments);
    EXPECT_TRUE(answer.has_value()) << name << ": " << answer.error();
  }
}

// A repository whose configuration names a marker program for its filter,
// its diff driver and its remote's upload-pack, with hooks that mark too.
class RepositoryPrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    markers_ = repo_.root().path() / "markers";
    fs::create_directories(markers_);
    const auto marker = repo_.root().path() / "marker";
    // A filter passes its input through; the upload-pack only marks.
    testing::write_script(marker, "echo \"$*\" > \"" + markers_.string() +
                                      "/$1-$$\"\ncase \"$1\" in filter*) exec cat ;; esac\n");
    shape_ = make_repository(repo_);
    repo_.commit("attributes", {{".gitattributes", "*.txt filter=f diff=d\n"}});
    shape_.head = testing::trimmed(repo_.git({"rev-parse", "HEAD"}));
    repo_.git({"config", "user.name", "User"});
    repo_.git({"config", "user.email", "user@example.com"});
    const std::string m = marker.string();
    for (const char* key : {"filter.f.clean", "filter.f.smudge", "diff.d.textconv",
                            "remote.origin.uploadpack", "core.fsmonitor"}) {
      repo_.git({"config", key, m + " " + key});
    }
    for (const char* hook : {"pre-commit", "post-commit", "reference-transaction", "post-index-change"}) {
      testing::write_script(repo_.path() / ".git" / "hooks" / hook,
                            "echo > \"" + markers_.string() + "/hook-" + hook + "-$$\"\ncat >/dev/null\n");
    }
    testing::write_file(repo_.path() / "a.txt", "one\ntwo\nthree\nfour\n");
  }

  std::vector<std::string> markers() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(markers_)) {
      found.push_back(entry.path().filename().string());
    }
    return found;
  }

  GitFixture repo_;
  Shape shape_;
  fs::path markers_;
};

TEST_F(RepositoryPrograms, TheProgramsOwnWorkStartsNoneAndTheUsersActionsBehaveAsGitDoes) {
  testing::TestApp app;
  app.handle.register_state(std::make_unique<commands::AppState>(
      repo_.root().path() / "repositories.json", std::nullopt));
  const auto call = [&](const std::string& name, Json arguments) {
    arguments["path"] = repo_.path().string();
    return app.call(name, arguments);
  };
  for (const auto& [name, arguments] : reads(shape_)) {
    if (name.starts_with("plan_")) continue;  // a user's action
    const auto answer = call(name, arguments);
    EXPECT_TRUE(answer.has_value()) << name << ": " << answer.error();
  }
  (void)call("fetch_all_remotes", {{"automatic", true}});
  EXPECT_EQ(markers(), std::vector<std::string>{});

  // Staging runs the clean filter, committing the hooks, the user's Fetch
  // the repository's upload-pack: as Git does.
  const auto ran = [this](std::string_view prefix) {
    const auto found = markers();
    return std::ranges::any_of(found, [prefix](const std::string& name) { return name.starts_with(prefix); });
  };
  ASSERT_TRUE(call("stage_working_tree_paths", {{"paths", Json::array({"a.txt"})}}).has_value());
  EXPECT_TRUE(ran("filter.f.clean"));
  const auto committed = call("commit_working_tree", {{"title", "mine"}, {"description", ""},
                                                     {"amend", false}, {"sign", false},
                                                     {"skipHooks", false}});
  ASSERT_TRUE(committed.has_value()) << committed.error();
  EXPECT_TRUE(ran("hook-pre-commit"));
  EXPECT_TRUE(ran("hook-post-commit"));
  (void)call("fetch_all_remotes", {{"automatic", false}});
  EXPECT_TRUE(ran("remote.origin.uploadpack"));
}

}  // namespace
}  // namespace quorvanta

namespace quorvanta {
namespace {

// core.worktree is Git's own layout and honoured; opening a repository whose
// working tree is another repository's folder says so.
TEST(OwnWorkingTree, InAnotherRepositoryIsNamedOnOpening) {
  GitFixture repo;
  repo.commit("first", {{"a.txt", "a\n"}});
  const auto& root = repo.root().path();
  const auto other = root / "other";
  repo.git({"init", "-q", other.string()});
  fs::create_directories(root / "plain");
  fs::create_directories(other / "sub");
  testing::TestApp app;
  app.handle.register_state(
      std::make_unique<commands::AppState>(root / "repositories.json", std::nullopt));
  const auto notices = [&] {
    const auto answer = app.call("open_repository", {{"path", repo.path().string()}});
    EXPECT_TRUE(answer.has_value()) << answer.error();
    return answer && answer->contains("notices") ? (*answer)["notices"] : Json::array();
  };
  EXPECT_EQ(notices(), Json::array());

  repo.git({"config", "core.worktree", (other / "sub").string()});
  const auto named = notices();
  ASSERT_EQ(named.size(), 1u) << named.dump();
  const auto text = named[0].get<std::string>();
  EXPECT_NE(text.find("core.worktree"), std::string::npos) << text;
  EXPECT_NE(text.find("inside the repository " + fs::weakly_canonical(other).string()), std::string::npos)
      << text;
  // The recent list keeps the folder the user opened, which opens this
  // repository again (with its notice), not the one its working tree is in.
  const auto reopened = app.call("open_repository", {{"path", repo.path().string()}});
  ASSERT_TRUE(reopened.has_value()) << reopened.error();
  const auto recent = (*reopened)["recentRepositories"];
  ASSERT_FALSE(recent.empty()) << reopened->dump();
  const auto recent_path = recent[0]["path"].get<std::string>();
  EXPECT_EQ(recent_path, repo.path().string());
  const auto from_recent = app.call("open_repository", {{"path", recent_path}});
  ASSERT_TRUE(from_recent.has_value()) << from_recent.error();
  EXPECT_EQ((*from_recent)["notices"].size(), 1u) << from_recent->dump();

  // A folder of no repository, or the repository's own: nothing to say.
  repo.git({"config", "core.worktree", (root / "plain").string()});
  EXPECT_EQ(notices(), Json::array());
  repo.git({"config", "core.worktree", repo.path().string()});
  EXPECT_EQ(notices(), Json::array());
}

// The tabs restored at the next start keep that folder too: the window saves
// each tab by its summary's path (the working tree's root, here inside the
// other repository), and the start reopens this repository, not the other.
TEST(OwnWorkingTree, InAnotherRepositoryIsRestoredAsTheTabTheUserOpened) {
  GitFixture repo;
  repo.commit("first", {{"a.txt", "a\n"}});
  const auto& root = repo.root().path();
  const auto other = root / "other";
  repo.git({"init", "-q", other.string()});
  fs::create_directories(other / "sub");
  repo.git({"config", "core.worktree", (other / "sub").string()});
  const auto settings = root / "repositories.json";
  const auto started_app = [&](testing::TestApp& app) {
    app.handle.register_state(std::make_unique<commands::AppState>(settings, std::nullopt));
  };
  std::string git_directory;
  {
    testing::TestApp app;
    started_app(app);
    const auto opened = app.call("open_repository", {{"path", repo.path().string()}});
    ASSERT_TRUE(opened.has_value()) << opened.error();
    const auto tab = (*opened)["currentRepository"]["path"];
    git_directory = (*opened)["currentRepository"]["gitDirectory"].get<std::string>();
    const auto saved = app.call("save_repository_session", {{"paths", Json::array({tab})}, {"activePath", tab}});
    ASSERT_TRUE(saved.has_value()) << saved.error();
  }
  // Twice: what a start saves again opens the same at the one after.
  for (int start = 0; start < 2; ++start) {
    testing::TestApp app;
    started_app(app);
    const auto restored = app.call("bootstrap_repository_state");
    ASSERT_TRUE(restored.has_value()) << restored.error();
    const auto& tabs = (*restored)["openRepositories"];
    ASSERT_EQ(tabs.size(), 1u) << restored->dump();
    EXPECT_EQ(tabs[0]["gitDirectory"], git_directory) << restored->dump();
    EXPECT_EQ((*restored)["currentRepository"]["gitDirectory"], git_directory) << restored->dump();
    for (const auto& recent : (*restored)["recentRepositories"]) {
      EXPECT_EQ(recent["repository"]["gitDirectory"], git_directory) << restored->dump();
    }
  }
}

}  // namespace
}  // namespace quorvanta
