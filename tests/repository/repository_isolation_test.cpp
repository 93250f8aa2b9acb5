// A repository holds only its own work. Beside an ordinary repository, one
// with a FIFO where a read of it waits (a repository that arrived as files
// can have one under any name Git reads) is open at the start: the start
// answers for both, every read of it answers within the program's own
// bound and says which file it would wait on, no Git it started outlives
// that bound, and the ordinary repository's history and status answer all
// the while. Once the user reloads it, its reads start again.

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "git_command/paused_repositories.hpp"
#include "git_command/run_origin.hpp"
#include "repository/repository_app.hpp"
#include "support/fifo.hpp"
#include "support/git_fixture.hpp"
#include "support/scoped_environment.hpp"

namespace quorvanta::repository {
namespace {

namespace fs = std::filesystem;
using commands::Answer;
using testing::Fifo;
using testing::GitFixture;
using testing::without_waiting;

// Short, so that a read that waits runs into it soon; far beyond what a
// read of these small repositories takes, even on a busy machine.
constexpr int kBoundMilliseconds = 5'000;

// Where the FIFO goes, after what the repository needs around it. Some
// reads always open the file; a loose reference is read only by a Git run
// that looks that name up (the library's listing passes over what it cannot
// read), and which reads run Git here depends on what earlier ones kept.
struct StallCase {
  const char* name;
  std::function<fs::path(GitFixture&)> place;
  bool always_read = true;
};

fs::path loose_object(const GitFixture& repo, const std::string& revision) {
  auto id = repo.git({"rev-parse", revision});
  while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
  return repo.path() / ".git" / "objects" / id.substr(0, 2) / id.substr(2);
}

const StallCase kCases[] = {
    {"LooseReference",
     [](GitFixture& repo) {
       repo.git({"branch", "topic"});
       return repo.path() / ".git" / "refs" / "heads" / "topic";
     },
     false},
    {"Mailmap", [](GitFixture& repo) { return repo.path() / ".mailmap"; }},
    {"Stash", [](GitFixture& repo) { return repo.path() / ".git" / "refs" / "stash"; }},
    {"Notes", [](GitFixture& repo) { return repo.path() / ".git" / "refs" / "notes" / "commits"; }},
    {"StashLog",
     [](GitFixture& repo) {
       testing::write_file(repo.path() / "a.txt", "stashed\n");
       repo.git({"stash"});
       return repo.path() / ".git" / "logs" / "refs" / "stash";
     }},
    {"NestedAttributes",
     [](GitFixture& repo) {
       repo.commit("nested", {{"sub/file.txt", "nested\n"}});
       return repo.path() / "sub" / ".gitattributes";
     }},
    {"LooseBlob",
     [](GitFixture& repo) {
       repo.commit("blob", {{"blob.txt", "a blob of its own\n"}});
       return loose_object(repo, "HEAD:blob.txt");
     }},
    {"InfoExclude", [](GitFixture& repo) { return repo.path() / ".git" / "info" / "exclude"; }},
};

Json history_arguments(const fs::path& path) {
  return {{"path", path.string()}, {"query", ""},     {"cursor", nullptr},
          {"limit", 50},           {"generation", 1}, {"pinnedBranches", Json::array()}};
}

// Seconds since the machine started, as /proc counts a process's start.
double seconds_since_boot() {
  double uptime = 0;
  std::ifstream("/proc/uptime") >> uptime;
  return uptime;
}

// Git processes started by this test process, or by those it started, since
// `since` (seconds_since_boot), that have run for longer than `age`. One
// started before, by an earlier test's kept work, is not this test's.
std::vector<pid_t> git_descendants_older_than(double since, std::chrono::milliseconds age) {
  struct Process {
    pid_t pid;
    pid_t parent;
    bool git;
    double started;  // seconds after boot
  };
  std::vector<Process> processes;
  const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
  const double uptime = seconds_since_boot();
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return {};
  while (const dirent* entry = ::readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    // After the name: state, parent, then 17 fields before the start time.
    std::istringstream rest(line.substr(close + 2));
    char state = 'R';
    long parent = 0;
    rest >> state >> parent;
    std::string skipped;
    for (int field = 0; field < 17; ++field) rest >> skipped;
    unsigned long long start = 0;
    rest >> start;
    if (state == 'Z') continue;
    processes.push_back({pid, static_cast<pid_t>(parent), line.substr(open + 1, close - open - 1).starts_with("git"),
                         static_cast<double>(start) / ticks});
  }
  ::closedir(proc);
  const auto parent_of = [&](pid_t pid) {
    for (const auto& process : processes) {
      if (process.pid == pid) return process.parent;
    }
    return pid_t{0};
  };
  std::vector<pid_t> found;
  for (const auto& process : processes) {
    if (!process.git || process.started < since ||
        uptime - process.started < static_cast<double>(age.count()) / 1000.0) {
      continue;
    }
    for (pid_t pid = process.parent; pid > 1; pid = parent_of(pid)) {
      if (pid == ::getpid()) {
        found.push_back(process.pid);
        break;
      }
    }
  }
  return found;
}

class RepositoryIsolation : public ::testing::TestWithParam<StallCase> {};

TEST_P(RepositoryIsolation, AStuckRepositoryAnswersWithinItsBoundAndHoldsUpNoOther) {
  const double test_began = seconds_since_boot();
  testing::ScopedEnvironment environment;
  environment.set("QUORVANTA_NO_PROGRESS_WINDOW_MS", std::to_string(kBoundMilliseconds));
  GitFixture stuck;
  stuck.commit("first", {{"a.txt", "a\n"}});
  GitFixture ordinary;
  ordinary.commit("first", {{"b.txt", "b\n"}});
  testing::write_file(ordinary.path() / "b.txt", "changed\n");
  const auto placed = GetParam().place(stuck);
  auto head = stuck.git({"rev-parse", "HEAD"});
  head.resize(40);
  const Fifo fifo(placed);
  const std::string file = fifo.path().string();
  const auto stuck_path = fs::canonical(stuck.path());
  const auto ordinary_path = fs::canonical(ordinary.path());
  // Whatever the test ends with, no pause it made outlives it.
  struct Resumed {
    std::vector<fs::path> paths;
    ~Resumed() {
      for (const auto& path : paths) git_command::resume_repository(path);
    }
  } resumed{{stuck_path, ordinary_path}};

  testing::RepositoryApp app;
  app.write_settings(Json{{"version", 2},
                          {"lastRepository", stuck_path.string()},
                          {"recentPaths", Json::array()},
                          {"openPaths", {stuck_path.string(), ordinary_path.string()}},
                          {"activeRepository", stuck_path.string()}}
                         .dump());

  const auto outcome = without_waiting({&fifo}, [&] {
    std::vector<std::pair<std::string, Answer>> answers;
    answers.emplace_back("bootstrap", app.call("bootstrap_repository_state"));
    // The stuck repository's reads, all at once, as the window asks them.
    const std::vector<std::pair<std::string, Json>> reads = {
        {"query_working_tree_status", {{"path", stuck_path.string()}, {"generation", 1}}},
        {"query_commit_history", history_arguments(stuck_path)},
        {"query_commit_details",
         {{"path", stuck_path.string()}, {"commit", head}, {"parent", nullptr}, {"generation", 1}}},
        {"query_repository_references", {{"path", stuck_path.string()}, {"query", ""}}},
        {"list_stashes", {{"path", stuck_path.string()}}},
        {"query_repository_file_tree", {{"path", stuck_path.string()}, {"generation", 1}}},
    };
    std::vector<std::future<Answer>> asked;
    for (int round = 0; round < 2; ++round) {
      for (const auto& [name, arguments] : reads) {
        asked.push_back(std::async(std::launch::async, [&app, name = name, arguments = arguments] {
          return app.call(name, arguments);
        }));
      }
    }
    // The ordinary repository answers meanwhile.
    answers.emplace_back("ordinary history", app.call("query_commit_history", history_arguments(ordinary_path)));
    answers.emplace_back("ordinary status", app.call("query_working_tree_status",
                                                     {{"path", ordinary_path.string()}, {"generation", 1}}));
    for (std::size_t index = 0; index < asked.size(); ++index) {
      answers.emplace_back(reads[index % reads.size()].first, asked[index].get());
    }
    return answers;
  });
  EXPECT_FALSE(outcome.released) << "a read waited on " << file << " until the test let it go";

  const auto& answers = outcome.value;
  const auto& bootstrap = answers[0].second;
  ASSERT_TRUE(bootstrap) << bootstrap.error();
  // Both tabs stay: the ordinary one read, the stuck one read or with why.
  bool ordinary_open = false;
  bool stuck_kept = false;
  for (const auto& summary : (*bootstrap)["openRepositories"]) {
    ordinary_open = ordinary_open || summary["path"] == ordinary_path.string();
    stuck_kept = stuck_kept || summary["path"] == stuck_path.string();
  }
  for (const auto& unreadable : (*bootstrap)["unreadableRepositories"]) {
    if (unreadable["path"] != stuck_path.string()) continue;
    stuck_kept = true;
    EXPECT_NE(unreadable["reason"].get<std::string>().find(file), std::string::npos) << unreadable.dump();
  }
  EXPECT_TRUE(ordinary_open) << bootstrap->dump();
  EXPECT_TRUE(stuck_kept) << bootstrap->dump();

  EXPECT_TRUE(answers[1].second) << answers[1].second.error();
  EXPECT_TRUE(answers[2].second) << answers[2].second.error();
  // Every read of the stuck repository that did not answer says which file
  // it would wait on; at least one of them had to, where one always reads it.
  std::size_t named = 0;
  for (std::size_t index = 3; index < answers.size(); ++index) {
    const auto& [name, answer] = answers[index];
    if (answer) continue;
    EXPECT_NE(answer.error().find(file), std::string::npos) << name << ": " << answer.error();
    ++named;
  }
  if (GetParam().always_read) {
    EXPECT_GT(named, 0u);
  }
  // No Git started for these reads runs on past its bound (a second more
  // for the kill to land).
  EXPECT_EQ(git_descendants_older_than(test_began, std::chrono::milliseconds(kBoundMilliseconds + 1'000)),
            std::vector<pid_t>{});

  // The ordinary repository was never paused; the stuck one is, once a read
  // waited on its file, until the user reloads it, and then its reads start
  // again.
  EXPECT_EQ(git_command::repository_pause(ordinary_path), std::nullopt);
  if (named > 0) {
    EXPECT_NE(git_command::repository_pause(stuck_path), std::nullopt);
  }
  ASSERT_TRUE(app.call("resume_repository_reads", {{"path", stuck_path.string()}}));
  EXPECT_EQ(git_command::repository_pause(stuck_path), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Kinds, RepositoryIsolation, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<StallCase>& info) { return info.param.name; });

}  // namespace
}  // namespace quorvanta::repository
