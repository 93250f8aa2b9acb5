// A repository whose files include a FIFO where Git or the library reads:
// each read of it answers, within a bound, and no read of it holds more than
// one worker, so every other repository keeps answering.

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "app/application.hpp"
#include "commands/dispatcher.hpp"
#include "git_command/bounded_read.hpp"
#include "git_command/git_command.hpp"
#include "git_command/line_stream.hpp"
#include "git_command/paused_repositories.hpp"
#include "git_command/run_origin.hpp"
#include "read_only_git/library.hpp"
#include "support/fifo.hpp"
#include "support/git_fixture.hpp"
#include "support/scoped_environment.hpp"
#include "support/test_app.hpp"
#include "working_tree/library_status.hpp"
#include "working_tree/status.hpp"
#include "working_tree/status_fingerprint.hpp"

namespace quorvanta::working_tree {
namespace {

namespace fs = std::filesystem;
using commands::Answer;
using testing::Fifo;
using testing::GitFixture;
using testing::without_waiting;

std::string fifo_text(const fs::path& path) { return path.string() + " is a FIFO, not a regular file"; }

Json status_arguments(const GitFixture& repo) {
  return {{"path", repo.path().string()}, {"generation", 1}};
}

Json history_arguments(const GitFixture& repo) {
  return {{"path", repo.path().string()}, {"query", ""},    {"cursor", nullptr},
          {"limit", 10},                  {"generation", 1}, {"pinnedBranches", Json::array()}};
}

// The library's reads run as in the window, where no GIT_ variable is set.
struct LibraryReads {
  LibraryReads() { environment.unset_git_variables(); }
  testing::ScopedEnvironment environment;
};

bool contains(const Answer& answer, std::string_view text) {
  return !answer && answer.error().find(text) != std::string::npos;
}

// The repositories a test's reads paused are not paused past the test.
struct PausesUndone {
  std::vector<fs::path> paths;
  ~PausesUndone() {
    for (const auto& path : paths) git_command::resume_repository(path);
  }
};

TEST(StallingReads, AFifoExcludeLeavesAnotherRepositorysHistoryAndStatusAnswering) {
  const LibraryReads library_reads;
  GitFixture stalled;
  stalled.commit("first", {{"a.txt", "a\n"}});
  GitFixture other;
  other.commit("first", {{"b.txt", "b\n"}});
  testing::write_file(other.path() / "b.txt", "changed\n");
  const Fifo exclude(stalled.path() / ".git/info/exclude");
  const PausesUndone undone{{stalled.path(), other.path()}};
  testing::ScopedEnvironment window;
  window.set("QUORVANTA_NO_PROGRESS_WINDOW_MS", "1000");

  testing::RecordingEventSink events;
  app::Application handle{events};
  // The pools as large as the window's.
  commands::Dispatcher dispatcher{handle, commands::build_command_registry()};

  // More status polls of the stalled repository than there are workers.
  const auto outcome = without_waiting({&exclude}, [&] {
    std::vector<std::future<Answer>> polls;
    for (std::size_t poll = 0; poll < commands::Dispatcher::kAsyncWorkers + 4; ++poll) {
      polls.push_back(std::async(std::launch::async, [&] {
        return dispatcher.call("query_working_tree_status", status_arguments(stalled));
      }));
    }
    auto history = dispatcher.call("query_commit_history", history_arguments(other));
    auto status = dispatcher.call("query_working_tree_status", status_arguments(other));
    std::vector<Answer> answers;
    for (auto& poll : polls) answers.push_back(poll.get());
    return std::tuple{std::move(history), std::move(status), std::move(answers)};
  });
  EXPECT_FALSE(outcome.released);
  const auto& [history, status, answers] = outcome.value;
  ASSERT_TRUE(history) << history.error();
  EXPECT_EQ((*history)["commits"].size(), 1u);
  ASSERT_TRUE(status) << status.error();
  ASSERT_EQ((*status)["entries"].size(), 1u);
  EXPECT_EQ((*status)["entries"][0]["path"], "b.txt");

  // One read waits on the FIFO and is released (the library's) or stopped
  // (Git's), naming it; those that waited for their turn meanwhile answer
  // the same, without a wait of their own.
  for (const auto& answer : answers) {
    EXPECT_TRUE(contains(answer, fifo_text(exclude.path())))
        << answer.value_or(Json()).dump() << (answer ? "" : answer.error());
  }
}

TEST(StallingReads, AnUntrackedFifosPatchAndTheStatusBesideItAnswer) {
  const LibraryReads library_reads;
  GitFixture repo;
  repo.commit("first", {{"a.txt", "a\n"}});
  const Fifo pipe(repo.path() / "pipe");
  testing::TestApp app;
  const auto outcome = without_waiting({&pipe}, [&] {
    const Json patch_arguments = {{"path", repo.path().string()}, {"filePath", "pipe"},
                                  {"staged", false},              {"whitespace", "show"},
                                  {"contextLines", 3},            {"generation", 1}};
    return std::pair{app.call("query_working_tree_file_patch", patch_arguments),
                     app.call("query_working_tree_status", status_arguments(repo))};
  });
  EXPECT_FALSE(outcome.released);
  const auto& [patch, status] = outcome.value;
  ASSERT_FALSE(patch);
  EXPECT_EQ(patch.error(), "could not read working-tree file: " + fifo_text(pipe.path()));
  EXPECT_TRUE(status) << status.error();
}

// A folder's own ignore file deep in the working tree: the library's status
// does not open it, and Git's, which does, is stopped at the short bound.
TEST(StallingReads, ANestedFifoIgnoreFileDeclinesTheLibraryAndBoundsGit) {
  const LibraryReads library_reads;
  GitFixture repo;
  repo.commit("first", {{"src/deep/a.txt", "a\n"}});
  const Fifo ignore(repo.path() / "src/deep/.gitignore");
  testing::ScopedEnvironment window;
  window.set("QUORVANTA_NO_PROGRESS_WINDOW_MS", "500");
  const PausesUndone undone{{repo.path()}};
  testing::TestApp app;
  const auto outcome = without_waiting({&ignore}, [&] {
    return std::pair{status::library::collect(repo.path(), std::nullopt),
                     app.call("query_working_tree_status", status_arguments(repo))};
  });
  EXPECT_FALSE(outcome.released);
  const auto& [library, status] = outcome.value;
  ASSERT_FALSE(library);
  EXPECT_EQ(library.error().detail(), fifo_text(ignore.path()));
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "Git status made no progress and was stopped: " + fifo_text(ignore.path()));
  // Its repository's automatic work is declined at once with that text,
  // until it is reloaded; the user's look is tried again, and answers the same.
  EXPECT_EQ(git_command::run_stdout(repo.path(), {"status", "--porcelain"}).error().message(), status.error());
  const auto again = without_waiting(
      {&ignore}, [&] { return app.call("query_working_tree_status", status_arguments(repo)); });
  EXPECT_FALSE(again.released);
  EXPECT_EQ(again.value.error(), status.error());
  EXPECT_EQ(app.call("resume_repository_reads", {{"path", repo.path().string()}}), Json(true));
}

// The poll's quick check asks the library whether new folders are ignored,
// which reads each one's rules: a FIFO among them ends the check, not the poll.
TEST(StallingReads, AFifoIgnoreFileInANewFolderEndsThePollsQuickCheck) {
  const LibraryReads library_reads;
  GitFixture repo;
  repo.commit("first", {{"a.txt", "a\n"}});
  const auto shown = status::query_working_tree_status(repo.path().string(), 1);
  ASSERT_TRUE(shown) << shown.error().message();
  ASSERT_TRUE(status::still_holds(repo.path(), shown->fingerprint));
  fs::create_directories(repo.path() / "new/inner");
  const Fifo ignore(repo.path() / "new/.gitignore");
  const auto outcome = without_waiting({&ignore}, [&] { return status::still_holds(repo.path(), shown->fingerprint); });
  EXPECT_FALSE(outcome.released);
  EXPECT_FALSE(outcome.value);
}

// What every Git run reads, as an include of the repository's configuration:
// the library's opening waits on it and is released naming it, which pauses
// the repository's own work, so the program's own run is declined with that
// text; a user's run is not started.
TEST(StallingReads, AFifoIncludeDeclinesTheLibraryAndEveryGitRun) {
  const LibraryReads library_reads;
  testing::ScopedEnvironment window;
  window.set("QUORVANTA_NO_PROGRESS_WINDOW_MS", "500");
  GitFixture repo;
  const PausesUndone undone{{repo.path()}};
  repo.commit("first", {{"a.txt", "a\n"}});
  repo.git({"config", "include.path", "shared.inc"});
  const Fifo include(repo.path() / ".git/shared.inc");
  const auto outcome = without_waiting({&include}, [&] {
    auto opened = read_only_git::library::open_repository(repo.path());
    auto own = git_command::run(repo.path(), {"rev-parse", "HEAD"});
    const git_command::ActingFor user(git_command::RunOrigin::User);
    return std::tuple{opened ? std::string() : opened.error(), std::move(own),
                      git_command::run(repo.path(), {"rev-parse", "HEAD"})};
  });
  EXPECT_FALSE(outcome.released);
  const auto& [library, own, users] = outcome.value;
  EXPECT_EQ(library, fifo_text(include.path()));
  ASSERT_FALSE(own);
  EXPECT_EQ(own.error().message(), fifo_text(include.path()));
  ASSERT_FALSE(users);
  EXPECT_EQ(users.error().message(),
            "Git was not started, as it would wait on this file without end: " +
                fifo_text(include.path()));
}

// A read given a bound (a user's read has none of its own) that waits on a
// FIFO, whole or line by line, is stopped at it, with its process group, and
// says which file it waited on.
TEST(StallingReads, AFifoLooseObjectHoldsAReadOnlyToItsBound) {
  GitFixture repo;
  repo.commit("first", {{"a.txt", "a\n"}});
  const auto id = repo.git({"rev-parse", "HEAD:a.txt"}).substr(0, 40);
  const Fifo object(repo.path() / ".git/objects" / id.substr(0, 2) / id.substr(2));
  testing::ScopedEnvironment window;
  window.set("QUORVANTA_NO_PROGRESS_WINDOW_MS", "500");
  const std::vector<std::string> arguments{"cat-file", "-p", id};
  const auto outcome = without_waiting({&object}, [&] {
    auto whole = [&] {
      const git_command::ActingFor user(git_command::RunOrigin::User);
      return git_command::bounded_output(repo.path(), arguments);
    }();
    const git_command::ActingFor view(git_command::RunOrigin::View);
    auto lines = git_command::stream_stdout_lines(repo.path(), arguments,
                                                  [](std::string_view) { return true; });
    return std::pair{whole ? std::string() : whole.error().message(),
                     lines ? std::string() : lines.error().message()};
  });
  EXPECT_FALSE(outcome.released);
  const auto stopped = "Git cat-file made no progress and was stopped: " + fifo_text(object.path());
  EXPECT_EQ(outcome.value.first, stopped);
  EXPECT_EQ(outcome.value.second, stopped);
}

// The status read of a repository whose tree is a FIFO among its loose
// objects: nothing is searched before the read; the library's read and then
// Git's wait on it, make no progress, and the answer names it.
TEST(StallingReads, AFifoTreeObjectStopsTheStatusReadNamingIt) {
  const LibraryReads library_reads;
  GitFixture repo;
  repo.commit("first", {{"a.txt", "a\n"}});
  const auto id = repo.git({"rev-parse", "HEAD^{tree}"}).substr(0, 40);
  const Fifo tree(repo.path() / ".git/objects" / id.substr(0, 2) / id.substr(2));
  const PausesUndone undone{{repo.path()}};
  testing::ScopedEnvironment window;
  window.set("QUORVANTA_NO_PROGRESS_WINDOW_MS", "500");
  testing::TestApp app;
  const auto outcome =
      without_waiting({&tree}, [&] { return app.call("query_working_tree_status", status_arguments(repo)); });
  EXPECT_FALSE(outcome.released);
  ASSERT_FALSE(outcome.value);
  EXPECT_EQ(outcome.value.error(), fifo_text(tree.path()));
}

// Files the library opens only for a read that needs them: a loose object
// of another id, a pack's index without its pack, a loose reference no read
// names, a replacement. Nothing is searched before a read, so none of them
// holds the opening or a read of what the repository shows; a link among
// the references, as an old symbolic reference, reads as before.
TEST(StallingReads, AFifoAmongObjectsAndReferencesHoldsNoReadThatDoesNotOpenIt) {
  const LibraryReads library_reads;
  testing::ScopedEnvironment window;
  window.set("QUORVANTA_NO_PROGRESS_WINDOW_MS", "500");
  GitFixture repo;
  const auto first = repo.commit("first", {{"a.txt", "a\n"}});
  fs::create_symlink("heads/main", repo.path() / ".git/refs/linked");
  const std::string blob = repo.git({"rev-parse", "HEAD:a.txt"}).substr(0, 40);
  const auto objects = repo.path() / ".git/objects";
  fs::create_directories(objects / "pack");
  const PausesUndone undone{{repo.path()}};
  for (const fs::path& file : {objects / blob.substr(0, 2) / "0123456789abcdef0123456789abcdef012345",
                               objects / "pack/pack-0000.idx", repo.path() / ".git/refs/heads/feature/wip",
                               repo.path() / ".git/refs/replace" / blob}) {
    SCOPED_TRACE(file.string());
    fs::create_directories(file.parent_path());
    const Fifo fifo(file);
    const auto outcome = without_waiting({&fifo}, [&] {
      auto opened = read_only_git::library::open_repository(repo.path());
      if (!opened) return opened.error();
      git_oid head;
      if (const int code = git_reference_name_to_id(&head, opened->get(), "HEAD"); code < 0) {
        return read_only_git::library::error_text(code);
      }
      const auto status = status::library::collect(repo.path(), std::nullopt);
      return status ? std::string() : status.error().detail();
    });
    EXPECT_FALSE(outcome.released);
    EXPECT_EQ(outcome.value, "");
    EXPECT_EQ(git_command::repository_pause(repo.path()), std::nullopt);
  }
  EXPECT_EQ(repo.git({"rev-parse", "linked"}).substr(0, 40), first);
}

// Only the program's own runs are held to the no-progress rule: a user's
// push or commit waits as long as the user lets it (a signing prompt, say).
TEST(StallingReads, TheProgramsOwnRunsAreWatchedAndAUsersAreNot) {
  GitFixture repo;
  repo.commit("first", {{"a.txt", "a\n"}});
  const auto watched = [&] {
    support::ProcessSpec spec;
    EXPECT_TRUE(git_command::add_repository_arguments(spec, repo.path(), {"status"}));
    return spec.no_progress.has_value();
  };
  for (const auto origin : {git_command::RunOrigin::Program, git_command::RunOrigin::View}) {
    const git_command::ActingFor acting(origin);
    EXPECT_TRUE(watched());
  }
  const git_command::ActingFor user(git_command::RunOrigin::User);
  EXPECT_FALSE(watched());
}

}  // namespace
}  // namespace quorvanta::working_tree
