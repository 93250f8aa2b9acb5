#include "faults/forked_child.hpp"

#include "commit_graph/upkeep.hpp"
#include "history/following_line_counts.hpp"
#include "history/kept_line_counts.hpp"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <stdexcept>

namespace quorvanta::testing::faults {
namespace {

// While a fault run lasts, orphans of its killed child are handed to this
// process instead of init, so that they can be waited for. Afterwards they go
// to init again: a test that runs later in this process and kills a group
// would otherwise find its grandchildren left here as zombies nobody reaps.
class OrphanAdoption {
 public:
  OrphanAdoption() {
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
      throw std::runtime_error("could not become the subreaper of the fault runs");
    }
  }
  ~OrphanAdoption() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
  OrphanAdoption(const OrphanAdoption&) = delete;
  OrphanAdoption& operator=(const OrphanAdoption&) = delete;
};

void wait_for_every_descendant() {
  for (;;) {
    if (::waitpid(-1, nullptr, 0) > 0) continue;
    if (errno == EINTR) continue;
    return;  // ECHILD: none left
  }
}

// Work this process runs in the background for earlier tests (the kept line
// counts' writer, the threads that count pages' lines, commit-graph writes)
// is ended before the fork: the child gets only the forking thread, and its
// application's end would otherwise wait for threads that exist only here.
void settle_background_work() {
  history::finish_following_counts();
  history::KeptLineCounts::finish_process_wide();
  commit_graph::shared_upkeep().stop_running();
}

}  // namespace

ChildEnd run_in_child(const std::function<void()>& body) {
  const OrphanAdoption adoption;
  settle_background_work();
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int code = 0;
    try {
      body();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "fault child failed: %s\n", error.what());
      code = 3;
    } catch (...) {
      code = 3;
    }
    std::fflush(nullptr);
    ::_exit(code);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  wait_for_every_descendant();
  ChildEnd end;
  if (WIFEXITED(status)) end.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) {
    end.signal = WTERMSIG(status);
    end.killed = end.signal == SIGKILL;
  }
  return end;
}

}  // namespace quorvanta::testing::faults
