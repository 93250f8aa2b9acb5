// The library opens what it reads without asking what it is, and nothing is
// searched before it reads. A read that waits on a FIFO is released once it
// made no progress for the window: it fails naming the file, leaves no
// thread behind, pauses the repository's automatic work (when it was the
// program's own read) until the file changes, and the repository reads as
// before once the file is an ordinary one again.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "app_diagnostics/app_diagnostics.hpp"
#include "git_command/paused_repositories.hpp"
#include "git_command/run_origin.hpp"
#include "read_only_git/library.hpp"
#include "read_only_git/read_watch.hpp"
#include "support/diagnostics_capture.hpp"
#include "support/fifo.hpp"
#include "support/git_fixture.hpp"
#include "support/process_scopes.hpp"
#include "support/scoped_environment.hpp"
#include "support/temp_directory.hpp"

namespace quorvanta::read_only_git {
namespace {

namespace fs = std::filesystem;
using testing::Fifo;
using testing::GitFixture;

constexpr int kWindowMilliseconds = 300;
// Far past the window: a read the watch failed to release is let go by then.
constexpr std::chrono::seconds kGuard{5};

std::string object_file(const GitFixture& repo, const std::string& revision) {
  const auto id = repo.git({"rev-parse", revision}).substr(0, 40);
  return (repo.path() / ".git/objects" / id.substr(0, 2) / id.substr(2)).string();
}

// A file a read of the library opens, and that read: empty when it answered,
// else its failure as the library's error text says it.
struct Placement {
  const char* what;
  std::function<fs::path(GitFixture&)> place;  // an existing file, after what it needs
  std::function<int(git_repository*)> read;
};

// As a reader does: a read the library answered without a file it was
// released from is not an answer.
std::string read_through_library(const GitFixture& repo, const Placement& placement) {
  auto opened = library::open_repository(repo.path());
  if (!opened) return opened.error();
  if (const int code = placement.read(opened->get()); code < 0) return library::error_text(code);
  return ReadWatch::released_on_this_thread().value_or("");
}

const Placement kPlacements[] = {
    {"a loose reference",
     [](GitFixture& repo) {
       repo.git({"branch", "topic"});
       return repo.path() / ".git/refs/heads/topic";
     },
     [](git_repository* repository) {
       git_reference* reference = nullptr;
       const int code = git_reference_lookup(&reference, repository, "refs/heads/topic");
       git_reference_free(reference);
       return code;
     }},
    {"the stash's log",
     [](GitFixture& repo) {
       testing::write_file(repo.path() / "a.txt", "changed\n");
       repo.git({"stash"});
       return repo.path() / ".git/logs/refs/stash";
     },
     [](git_repository* repository) {
       git_reflog* log = nullptr;
       const int code = git_reflog_read(&log, repository, "refs/stash");
       git_reflog_free(log);
       return code;
     }},
    {"a loose object",
     [](GitFixture& repo) { return fs::path(object_file(repo, "HEAD:a.txt")); },
     [](git_repository* repository) {
       git_oid id;
       git_object* object = nullptr;
       int code = git_oid_fromstr(&id, "78981922613b2afb6025042ff6bd878ac1994e85");  // "a\n"
       if (code == 0) code = git_object_lookup(&object, repository, &id, GIT_OBJECT_BLOB);
       git_object_free(object);
       return code;
     }},
    {"an include of the configuration",
     [](GitFixture& repo) {
       testing::write_file(repo.path() / ".git/shared.inc", "[user]\n\tname = Shared\n");
       repo.git({"config", "include.path", "shared.inc"});
       return repo.path() / ".git/shared.inc";
     },
     [](git_repository*) { return 0; }},  // the opening reads it
    {"info/exclude",
     [](GitFixture& repo) {
       testing::write_file(repo.path() / ".git/info/exclude", "*.log\n");
       return repo.path() / ".git/info/exclude";
     },
     [](git_repository* repository) {
       int ignored = 0;
       return git_ignore_path_is_ignored(&ignored, repository, "a.txt");
     }},
};

TEST(LibraryRead, AReadWaitingOnAFifoIsReleasedNamingItAndThePauseLiftsWhenTheFileChanges) {
  testing::ScopedEnvironment environment;
  environment.unset_git_variables().set("QUORVANTA_NO_PROGRESS_WINDOW_MS", std::to_string(kWindowMilliseconds));
  testing::TempDirectory configuration;
  const quorvanta::testing::ScopedDiagnosticsSwitches diagnostics_switches;
  const std::string arguments[] = {"quorvanta", "-v"};
  app_diagnostics::initialize(configuration.path(), arguments);

  for (const auto& placement : kPlacements) {
    for (const auto origin : {git_command::RunOrigin::View, git_command::RunOrigin::User}) {
      const bool own = origin != git_command::RunOrigin::User;
      SCOPED_TRACE(std::string(placement.what) + (own ? ", the program's own read" : ", a user's read"));
      GitFixture repo;
      repo.commit("first", {{"a.txt", "a\n"}});
      const auto path = placement.place(repo);
      ASSERT_TRUE(read_through_library(repo, placement).empty());
      const auto bytes = testing::read_file(path);
      struct Resumed {
        fs::path path;
        ~Resumed() { git_command::resume_repository(path); }
      } resumed{repo.path()};
      const auto log = testing::DiagnosticsCapture::from_now(configuration.path());
      auto fifo = std::make_unique<Fifo>(path);

      const auto outcome = testing::without_waiting(
          {fifo.get()},
          [&] {
            const git_command::ActingFor acting(origin);
            return read_through_library(repo, placement);
          },
          kGuard);
      EXPECT_FALSE(outcome.released) << "the read waited until the test let it go";
      const auto reason = path.string() + " is a FIFO, not a regular file";
      EXPECT_EQ(outcome.value, reason);
      EXPECT_NE(log.text().find(" library_read_released repo=" + repo.path().string() + " reason=" + reason),
                std::string::npos)
          << log.text();
      // No thread is left in its open: a writer finds no reader.
      const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      EXPECT_EQ(writer, -1);
      EXPECT_EQ(errno, ENXIO);
      if (writer >= 0) ::close(writer);
      // The program's own read paused the repository's automatic work with
      // that reason; a user's read did not.
      EXPECT_EQ(git_command::repository_pause(repo.path()), own ? std::optional(reason) : std::nullopt);

      // The file is an ordinary one again: the pause lifts, and it reads.
      fifo.reset();
      testing::write_file(path, bytes);
      EXPECT_EQ(git_command::repository_pause(repo.path()), std::nullopt);
      EXPECT_EQ(read_through_library(repo, placement), "");
    }
  }
}

}  // namespace
}  // namespace quorvanta::read_only_git
