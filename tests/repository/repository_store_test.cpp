/*
 * Runs the repository commands against a settings file in a temporary folder and checks both the
 * answer and what is left on disk. A typical test writes a settings file, makes a call and parses
 * the file again, so that what was saved is checked apart from what was answered. Two tables of
 * cases cover the start-up choice of tabs and the saving of a session. The refusals compare the
 * file's whole text before and after, since a failed command must not rewrite it. One test uses
 * the store directly, because it needs a child process that dies while saving.
 */
#include "repository/repository_store.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "repository/repository_app.hpp"
#include "support/git_fixture.hpp"
#include "support/json.hpp"

namespace quorvanta::repository {
namespace {

namespace fs = std::filesystem;
using testing::canonical_text;
using testing::GitFixture;
using testing::RepositoryApp;

// Compared as text, so the key order, the two-space indent and the missing newline at the end all
// count.
constexpr std::string_view kEmptySettings =
    "{\n"
    "  \"version\": 2,\n"
    "  \"lastRepository\": null,\n"
    "  \"recentPaths\": [],\n"
    "  \"openPaths\": [],\n"
    "  \"activeRepository\": null\n"
    "}";

// Parses the file anew at each call; a value kept from before a command does not show what that
// command saved.
Json settings_of(const RepositoryApp& app) { return Json::parse(app.settings_text()); }

// Repositories that open: <root>/<name>, each with one commit.
fs::path make_repository(GitFixture& fixture, const std::string& name) {
  const auto path = fixture.root() / name;
  fixture.git({"init", "-q", "-b", "main", path.string()});
  fixture.git({"-C", path.string(), "commit", "-q", "--allow-empty", "-m", "first"});
  // The answers and the settings hold canonical paths, so a plain joined path would not compare
  // equal where the temporary folder is reached through a symbolic link.
  return fs::canonical(path);
}

// Keeps the list's order, so comparing the result checks the order of the entries too.
std::vector<std::string> answered_paths(const Json& list, std::string_view key = "path") {
  std::vector<std::string> paths;
  for (const auto& item : list) paths.push_back(item[key].get<std::string>());
  return paths;
}

// No settings file exists yet: the bootstrap answers with empty lists and also writes the file.
TEST(RepositoryStore, FirstBootstrapWritesTheEmptyFile) {
  RepositoryApp app;
  const auto answer = app.call("bootstrap_repository_state");
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ(
      answer->dump(),
      R"({"contractVersion":1,"currentRepository":null,"openRepositories":[],"recentRepositories":[],"unreadableRepositories":[]})");
  EXPECT_EQ(app.settings_text(), kEmptySettings);
}

TEST(RepositoryStore, OpeningKeepsTwelveRecentRepositoriesMostRecentFirst) {
  GitFixture fixture;
  RepositoryApp app;
  std::vector<std::string> gone;
  // Twelve entries fill the list, so opening one more repository has to push one out.
  for (int index = 1; index <= 12; ++index)
    gone.push_back("/nonexistent/r" + std::to_string(index));
  // The keys left out here, such as openPaths, are accepted as missing and are written by the
  // first save.
  Json file = {{"version", 2}, {"recentPaths", gone}};
  app.write_settings(file.dump());

  const auto repository = make_repository(fixture, "alpha");
  // Opened through a subdirectory: the store keeps the working tree's top.
  fs::create_directories(repository / "sub");
  auto answer = app.call("open_repository", {{"path", (repository / "sub").string()}});
  ASSERT_TRUE(answer.has_value()) << answer.error();

  std::vector<std::string> expected = {repository.string()};
  // With alpha in front, r1 to r11 stay and r12 drops off, which makes twelve again.
  expected.insert(expected.end(), gone.begin(), gone.end() - 1);
  EXPECT_EQ(answered_paths((*answer)["recentRepositories"]), expected);
  // A recent repository that cannot be opened stays listed, named after the last part of its path
  // and with no repository record.
  const auto& missing = (*answer)["recentRepositories"][1];
  EXPECT_EQ(missing, (Json{{"path", "/nonexistent/r1"},
                           {"name", "r1"},
                           {"available", false},
                           {"repository", nullptr}}));

  // Opening it again moves nothing and adds no second entry or tab.
  answer = app.call("open_repository", {{"path", repository.string()}});
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ(answered_paths((*answer)["recentRepositories"]), expected);
  const auto saved = settings_of(app);
  EXPECT_EQ(saved["recentPaths"], Json(expected));
  // Opened once through sub and once by its top, the repository still has a single tab, since both
  // paths lead to the same working tree.
  EXPECT_EQ(saved["openPaths"], Json::array({repository.string()}));
  EXPECT_EQ(saved["activeRepository"], repository.string());
  EXPECT_EQ(saved["lastRepository"], repository.string());
}

TEST(RepositoryStore, RemovingARecentRepositoryLeavesTabsAndVersionAlone) {
  GitFixture fixture;
  RepositoryApp app;
  const auto repository = make_repository(fixture, "alpha");
  std::vector<std::string> recent;
  // Thirteen entries, one above the limit that opening applies, show that removing does not
  // shorten the list.
  for (int index = 1; index <= 13; ++index)
    recent.push_back("/nonexistent/r" + std::to_string(index));
  // The stored spelling ends in two slashes while the call below passes none, so the entry is
  // found only if the paths are compared by their parts and not as text.
  recent.push_back(repository.string() + "//");
  // No version key: it is written back as 0.
  app.write_settings(Json{{"recentPaths", recent},
                          {"openPaths", {repository.string()}},
                          {"lastRepository", repository.string()},
                          {"activeRepository", repository.string()}}
                         .dump());

  const auto answer = app.call("remove_recent_repository", {{"path", repository.string()}});
  ASSERT_TRUE(answer.has_value()) << answer.error();
  recent.pop_back();
  EXPECT_EQ(answered_paths(*answer), recent);  // more than 12, none cut
  const auto saved = settings_of(app);
  EXPECT_EQ(saved["version"], 0);
  // The removed repository was also the last one, so that is cleared, while its tab and the active
  // repository stay.
  EXPECT_EQ(saved["lastRepository"], nullptr);
  EXPECT_EQ(saved["openPaths"], Json::array({repository.string()}));
  EXPECT_EQ(saved["activeRepository"], repository.string());
}

TEST(RepositoryStore, APathCutAtItsNulNamesNoTabAndNoRecentRepository) {
  GitFixture fixture;
  RepositoryApp app;
  const auto repository = make_repository(fixture, "alpha");
  ASSERT_TRUE(app.call("open_repository", {{"path", repository.string()}}).has_value());
  const auto before = app.settings_text();
  // Cut at the NUL, the path would name the repository.
  const auto cut = repository.string() + std::string("\0x", 2);
  // A tab that is merely missing is dropped from a session without an error, but a path with a NUL
  // in it fails the whole call, so the file is not written.
  EXPECT_EQ(app.call("save_repository_session", {{"paths", {cut}}, {"activePath", nullptr}}).error(),
            "repository path does not exist: " + cut);
  EXPECT_EQ(app.call("remove_recent_repository", {{"path", cut}}).error(),
            "repository path does not exist: " + cut);
  EXPECT_EQ(app.settings_text(), before);
}

// One start-up: what the settings file holds, which repository the program was started with, and
// the tabs and current repository that must result. The names are looked up in a fixed set of a,
// b, c and missing; another name makes the lookup throw.
struct StartupCase {
  std::string name;
  // Saved tabs and last repository by repository name; "missing" never opens.
  std::vector<std::string> open_tabs;
  std::optional<std::string> last;
  std::optional<std::string> startup;
  std::vector<std::string> expected_tabs;
  // No value means that the current repository must be null, both in the answer and in the file.
  std::optional<std::string> expected_current;
};

// GoogleTest uses this to show the case when a test fails; without it the struct would be printed
// as raw bytes.
void PrintTo(const StartupCase& test, std::ostream* out) { *out << test.name; }

class BootstrapStartup : public ::testing::TestWithParam<StartupCase> {};

// Runs one start-up case from the saved file to the answer and the file written back. In
// StartupIsAlreadyATab the tabs a and b keep their order while b becomes current, so the recent
// list must be b, a, c.
TEST_P(BootstrapStartup, ReopensTabsAndChoosesTheCurrentRepository) {
  const auto& test = GetParam();
  GitFixture fixture;
  std::map<std::string, std::string> paths = {{"missing", (fixture.root() / "missing").string()}};
  for (const auto* name : {"a", "b", "c"}) paths[name] = make_repository(fixture, name).string();
  const auto path_of = [&](const std::string& name) { return paths.at(name); };

  std::optional<fs::path> startup;
  if (test.startup) startup = path_of(*test.startup);
  // The start-up repository is passed when the application is built, so the repositories have to
  // exist before this line.
  RepositoryApp app(startup);
  Json tabs = Json::array();
  for (const auto& tab : test.open_tabs) tabs.push_back(path_of(tab));
  // The active repository is the first saved tab even where that one is missing, as in
  // TabsThatNoLongerOpenAreDropped, where a must become current all the same. The recent list
  // starts with c alone, which no case opens, so it must end up last.
  app.write_settings(Json{{"version", 2},
                          {"lastRepository", test.last ? Json(path_of(*test.last)) : Json(nullptr)},
                          {"recentPaths", {path_of("c")}},
                          {"openPaths", tabs},
                          {"activeRepository", test.open_tabs.empty() ? Json(nullptr) : tabs[0]}}
                         .dump());

  const auto answer = app.call("bootstrap_repository_state");
  ASSERT_TRUE(answer.has_value()) << answer.error();
  std::vector<std::string> expected_tabs;
  for (const auto& tab : test.expected_tabs) expected_tabs.push_back(path_of(tab));
  EXPECT_EQ(answered_paths((*answer)["openRepositories"]), expected_tabs);
  const Json current =
      test.expected_current ? Json(path_of(*test.expected_current)) : Json(nullptr);
  // A null repository has no path to read, so null is compared as it is.
  EXPECT_EQ(answer->at("currentRepository").is_null() ? Json(nullptr)
                                                      : (*answer)["currentRepository"]["path"],
            current);

  // Current first, then the other tabs in tab order, then the older entries.
  std::vector<std::string> expected_recent;
  if (test.expected_current) expected_recent.push_back(path_of(*test.expected_current));
  for (const auto& tab : expected_tabs) {
    // The current repository is usually a tab as well and must not be listed twice.
    if (std::ranges::find(expected_recent, tab) == expected_recent.end())
      expected_recent.push_back(tab);
  }
  if (std::ranges::find(expected_recent, path_of("c")) == expected_recent.end()) {
    expected_recent.push_back(path_of("c"));
  }
  const auto saved = settings_of(app);
  EXPECT_EQ(saved["recentPaths"], Json(expected_recent));
  EXPECT_EQ(saved["openPaths"], Json(expected_tabs));
  EXPECT_EQ(saved["activeRepository"], current);
  EXPECT_EQ(saved["lastRepository"], current);

  // The start-up repository is used once: after the tabs are saved without
  // it, a second bootstrap does not bring it back.
  if (test.startup) {
    // The missing tab is left out because the second bootstrap could not answer with it. In
    // StartupBecomesTheLastTab only a is saved, so b must not return.
    Json kept = Json::array();
    for (const auto& tab : test.open_tabs) {
      if (tab != "missing") kept.push_back(path_of(tab));
    }
    ASSERT_TRUE(app.call("save_repository_session", {{"paths", kept}, {"activePath", nullptr}})
                    .has_value());
    const auto again = app.call("bootstrap_repository_state");
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_EQ(answered_paths((*again)["openRepositories"]), kept.get<std::vector<std::string>>());
  }
}

// The last argument turns each case's name into a part of the test's name, so names must be unique
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, BootstrapStartup,
    ::testing::Values(
        StartupCase{"StartupIsAlreadyATab", {"a", "b"}, "a", "b", {"a", "b"}, "b"},
        StartupCase{"StartupBecomesTheLastTab", {"a"}, "a", "b", {"a", "b"}, "b"},
        StartupCase{"StartupThatDoesNotOpenIsIgnored", {"a"}, "a", "missing", {"a"}, "a"},
        StartupCase{"LastRepositoryAloneWithoutTabs", {}, "b", std::nullopt, {"b"}, "b"},
        StartupCase{
            "TabsThatNoLongerOpenAreDropped", {"missing", "a"}, "a", std::nullopt, {"a"}, "a"},
        StartupCase{"NothingToReopen", {}, std::nullopt, std::nullopt, {}, std::nullopt}),
    [](const auto& info) { return info.param.name; });

// The bootstrap puts the reopened a in front, which moves the missing path from the first recent
// entry to the second.
TEST(RepositoryStore, DroppedTabsStayInTheRecentListAsUnavailable) {
  GitFixture fixture;
  RepositoryApp app;
  const auto a = make_repository(fixture, "a").string();
  const auto missing = (fixture.root() / "missing").string();
  app.write_settings(Json{{"openPaths", {missing, a}}, {"recentPaths", {missing}}}.dump());
  const auto answer = app.call("bootstrap_repository_state");
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ(
      (*answer)["recentRepositories"][1],
      (Json{
          {"path", missing}, {"name", "missing"}, {"available", false}, {"repository", nullptr}}));
}

// One call to save a session: the tabs and active path sent, and either what is stored or the
// error that comes back.
struct SessionCase {
  std::string name;
  // Paths relative to the fixture's root; "" stands for no active path.
  std::vector<std::string> tabs;
  std::string active;
  // Expected: the stored tabs and active repository, or the error text.
  std::vector<std::string> stored_tabs;
  // Empty stands for a stored null, for the active repository and the last one alike.
  std::string stored_active;
  // Empty means the save succeeds. The word "file" stands for the message about a/file.txt, whose
  // full path is known only once the fixture exists.
  std::string error;
};

void PrintTo(const SessionCase& test, std::ostream* out) { *out << test.name; }

class SaveSession : public ::testing::TestWithParam<SessionCase> {};

// Saves one session over a known file. Tabs are stored by the top of their repository:
// a/sub/deeper becomes a, and a folder inside bare.git becomes bare.git.
TEST_P(SaveSession, StoresEachTabAsItsRepositoryDirectory) {
  const auto& test = GetParam();
  GitFixture fixture;
  RepositoryApp app;
  make_repository(fixture, "a");
  make_repository(fixture, "b");
  fs::create_directories(fixture.root() / "a" / "sub" / "deeper");
  testing::write_file(fixture.root() / "a" / "file.txt", "x");
  fixture.git({"init", "-q", "--bare", (fixture.root() / "bare.git").string()});
  fs::create_directories(fixture.root() / "bare.git" / "refs" / "heads" / "x");
  const auto root = fs::canonical(fixture.root().path());
  const auto full = [&](const std::string& relative) { return (root / relative).string(); };

  // The path /kept is no tab, so finding it afterwards shows that saving a session leaves the
  // recent list alone. The text is compact, so even a rewrite with the same values would show in
  // the refused cases.
  const std::string before = R"({"version":2,"recentPaths":["/kept"]})";
  app.write_settings(before);
  Json tabs = Json::array();
  for (const auto& tab : test.tabs) tabs.push_back(full(tab));
  const auto answer =
      app.call("save_repository_session",
               {{"paths", tabs},
                {"activePath", test.active.empty() ? Json(nullptr) : Json(full(test.active))}});
  // A refused session is refused whole: the valid tab a, sent along with the bad path, is not
  // stored either.
  if (!test.error.empty()) {
    EXPECT_EQ(answer.error(), test.error == "file"
                                  ? "path is not a Git repository: " + full("a/file.txt")
                                  : test.error);
    EXPECT_EQ(app.settings_text(), before);
    return;
  }
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ(*answer, Json(nullptr));
  std::vector<std::string> stored;
  for (const auto& tab : test.stored_tabs) stored.push_back(full(tab));
  const auto saved = settings_of(app);
  EXPECT_EQ(saved["openPaths"], Json(stored));
  const Json active = test.stored_active.empty() ? Json(nullptr) : Json(full(test.stored_active));
  EXPECT_EQ(saved["activeRepository"], active);
  EXPECT_EQ(saved["lastRepository"], active);
  EXPECT_EQ(saved["recentPaths"], Json::array({"/kept"}));
  EXPECT_EQ(saved["version"], 2);
}

// In DuplicatesAreStoredOnce the four paths come down to a and b, in the order they were first
// seen. An active path that does not exist is stored as null, while an existing repository that is
// not among the tabs is an error.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaveSession,
    ::testing::Values(
        SessionCase{"Nothing", {}, "", {}, "", ""},
        SessionCase{"SubdirectoryIsStoredAsItsWorkingTree",
                    {"a/sub/deeper", "b"},
                    "a/sub",
                    {"a", "b"},
                    "a",
                    ""},
        SessionCase{"DuplicatesAreStoredOnce", {"a", "a/sub", "b", "a/"}, "b", {"a", "b"}, "b", ""},
        SessionCase{"MissingPathsAreDropped", {"a", "gone"}, "gone", {"a"}, "", ""},
        SessionCase{"InsideAGitDirectory",
                    {"bare.git/refs/heads/x"},
                    "bare.git",
                    {"bare.git"},
                    "bare.git",
                    ""},
        SessionCase{"AFileIsRefused", {"a", "a/file.txt"}, "", {}, "", "file"},
        SessionCase{"ActiveNotAmongTheTabs",
                    {"a"},
                    "b",
                    {},
                    "",
                    "active repository is not present in the open tab session"}),
    [](const auto& info) { return info.param.name; });

TEST(RepositoryStore, ACorruptFileFailsEveryOperationAndStaysAsItIs) {
  GitFixture fixture;
  RepositoryApp app;
  const auto repository = make_repository(fixture, "a").string();
  // The arguments are valid ones for an existing repository, so the settings file is the only
  // reason left for a call to fail.
  const std::vector<std::pair<std::string, Json>> calls = {
      {"bootstrap_repository_state", Json::object()},
      {"open_repository", {{"path", repository}}},
      {"initialize_repository", {{"path", repository}}},
      {"save_repository_session", {{"paths", {repository}}, {"activePath", repository}}},
      {"remove_recent_repository", {{"path", repository}}},
  };
  // In turn: JSON that breaks off, an empty file, a text where a list belongs, a negative version,
  // a key given twice, a top level that is no object, and a number where a path belongs.
  const std::vector<std::string> corruptions = {"{",
                                                "",
                                                R"({"recentPaths":"x"})",
                                                R"({"version":-1})",
                                                R"({"openPaths":[],"openPaths":[]})",
                                                R"("text")",
                                                R"({"lastRepository":3})"};
  for (const auto& corrupt : corruptions) {
    app.write_settings(corrupt);
    for (const auto& [name, arguments] : calls) {
      const auto answer = app.call(name, arguments);
      ASSERT_FALSE(answer.has_value()) << name << " with " << corrupt;
      EXPECT_TRUE(answer.error().starts_with("could not read application settings: "))
          << name << ": " << answer.error();
      // Checked after each call because the calls share one corrupt file; a call that replaced it
      // would let the next ones succeed.
      EXPECT_EQ(app.settings_text(), corrupt);
    }
  }
}

// A writer child is killed by the kernel in the middle of writing: its file
// size limit lies inside the new file, so the write that crosses it ends the
// process with SIGXFSZ, every time.
TEST(RepositoryStore, AWriterKilledMidSaveLeavesTheFileAsItWas) {
  testing::TempDirectory directory;
  // The config folder does not exist yet, so the first save has to make it.
  const auto file = directory / "config" / "repositories.json";
  RepositoryStore store(file, std::nullopt);
  RepositorySettings old_settings;
  old_settings.recent_paths = {"/old"};
  ASSERT_TRUE(store.save_settings(old_settings).has_value());
  RepositorySettings large;
  // Each path has at least 42 characters, so the file needs more than 210,000 bytes, over twice
  // the limit of 100,000 set in the child.
  for (int index = 0; index < 5000; ++index) {
    large.open_paths.push_back("/a/rather/long/path/to/repository/number/" + std::to_string(index));
  }

  const pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  // The limits are set after the fork and so bind the child alone; the parent can still save the
  // large settings later. The core limit of zero keeps the signal from leaving a core dump. If the
  // save returned after all, _exit would end the child without running the test's cleanup, and the
  // signal check below would fail.
  if (writer == 0) {
    const rlimit no_core{0, 0};
    const rlimit half{100000, 100000};
    ::setrlimit(RLIMIT_CORE, &no_core);
    ::setrlimit(RLIMIT_FSIZE, &half);
    (void)store.save_settings(large);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(writer, &status, 0), writer);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;

  // Loading must give the old settings whole, neither an error nor a part of the new list.
  const auto loaded = store.load_settings();
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
  EXPECT_EQ(loaded->recent_paths, old_settings.recent_paths);
  // The next save goes through.
  ASSERT_TRUE(store.save_settings(large).has_value());
  EXPECT_EQ(store.load_settings()->open_paths.size(), large.open_paths.size());
}

// Checks that initializing makes the repository, opens it as the only tab and logs one Git
// command, and that each refused path leaves the log as it was.
TEST(RepositoryStore, InitializeRunsGitInAnExistingDirectoryAndOpensIt) {
  GitFixture fixture;
  RepositoryApp app;
  const auto fresh = fixture.root() / "fresh";
  fs::create_directories(fresh);
  const auto answer = app.call("initialize_repository", {{"path", fresh.string()}});
  ASSERT_TRUE(answer.has_value()) << answer.error();
  const auto shown = canonical_text(fresh);
  EXPECT_EQ((*answer)["currentRepository"]["path"], shown);
  EXPECT_EQ(settings_of(app)["openPaths"], Json::array({shown}));
  // The log is asked by the canonical path, and init must be its only entry: opening the
  // repository afterwards adds none.
  const auto logged = git_operation_log::query(shown);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].command, "git init");
  EXPECT_TRUE(logged[0].succeeded);
  EXPECT_TRUE(logged[0].output.starts_with("Initialized empty Git repository")) << logged[0].output;

  // Refusals run no Git and log nothing.
  const auto missing = (fixture.root() / "missing").string();
  EXPECT_EQ(app.call("initialize_repository", {{"path", missing}}).error(),
            "repository path does not exist: " + missing);
  const auto file = fixture.root() / "file.txt";
  testing::write_file(file, "x");
  EXPECT_EQ(app.call("initialize_repository", {{"path", file.string()}}).error(),
            "repository path is not a directory: " + file.string());
  // Cut at the NUL, the path would name the new repository.
  const auto cut = fresh.string() + std::string("\0x", 2);
  EXPECT_EQ(app.call("initialize_repository", {{"path", cut}}).error(),
            "repository path does not exist: " + cut);
  // Still the one entry from the first call; a cut path taken for the new repository would have
  // added a second.
  EXPECT_EQ(git_operation_log::query(shown).size(), 1u);
  EXPECT_TRUE(git_operation_log::query(missing).empty());
  EXPECT_TRUE(git_operation_log::query(file).empty());
}

TEST(RepositoryStore, APathThatIsNotUtf8CannotBeSaved) {
  GitFixture fixture;
  RepositoryApp app;
  // A file name on Linux may hold the byte 0xff, so Git can make this repository, but JSON text
  // must be UTF-8 and cannot hold its path.
  const auto repository = make_repository(fixture, "odd\xff/repo");
  const std::string before = R"({"version":2})";
  app.write_settings(before);
  // The path passes as a repository and fails only when the settings are turned into text, which
  // happens before the old file is replaced.
  EXPECT_EQ(app.call("save_repository_session",
                     {{"paths", {repository.string()}}, {"activePath", nullptr}})
                .error(),
            "could not save application settings: path contains invalid UTF-8 characters");
  EXPECT_EQ(app.settings_text(), before);
}

}  // namespace
}  // namespace quorvanta::repository
