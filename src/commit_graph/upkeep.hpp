#pragma once
// Keeps repositories' commit-graph files current, as Git's own maintenance
// does: when the graph is missing or does not know the commits the history
// shows, `git commit-graph write --reachable` (with `--split` once a chain
// exists) runs in the background at low priority, at most one run per
// repository at a time, recorded in the operation log as an automatic run.
// A repository whose configuration turns the graph off (core.commitGraph or
// gc.writeCommitGraph false), whose object directory cannot be written, whose graph lock Git
// holds, or whose graph files are not regular files inside its Git folder (a
// link to a folder elsewhere, say) is left alone.
//
// The history view learns of a finished write through the
// "commit-graph-updated" event (payload: the repository path as a string);
// pages already read stay as they are.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quorvanta::commit_graph {

inline constexpr std::string_view kUpdatedEvent = "commit-graph-updated";

enum class Decision {
  Covered,      // the graph knows every tip: nothing to do
  Running,      // a write for this repository is under way
  Locked,       // Git holds the graph's lock
  NotWritable,  // the object directory cannot be written
  Disabled,     // core.commitGraph or gc.writeCommitGraph is false
  Outside,      // a graph file is not a regular file inside the Git folder
  Failed,       // the last write failed a short while ago
  Started,      // a write was started
};
std::string_view decision_text(Decision decision);

struct Repository {
  std::filesystem::path path;              // where Git runs
  std::filesystem::path common_directory;  // the Git directory shared by its worktrees
};

class Upkeep {
 public:
  // Called on the writing thread after a successful write.
  using Written = std::function<void(const std::filesystem::path& repository)>;
  Upkeep() = default;
  // Asks running writes to stop (Git removes its lock on SIGTERM) and waits.
  ~Upkeep();
  Upkeep(const Upkeep&) = delete;
  Upkeep& operator=(const Upkeep&) = delete;

  // Starts a write when the graph does not know every tip (commit ids).
  // Cheap when it does: a few small file reads. Reading the two settings
  // costs one Git run, made only when a write would otherwise start.
  Decision consider(const Repository& repository, const std::vector<std::string>& tips,
                    Written written);

  // Blocks until no write is under way.
  void wait_idle();
  // Ends the running writes and waits for them; no notification is sent
  // for them. Later pages may start writes again.
  void stop_running();

 private:
  struct Job {
    std::thread thread;
    bool finished = false;
    int pid = -1;  // the running Git, while there is one
  };
  void run(const std::string& key, const Repository& repository, bool split,
           const std::vector<std::string>& tips, const Written& written);
  void reap_finished();

  std::mutex mutex_;
  std::condition_variable idle_;
  bool stopping_ = false;  // while the running writes are being ended
  std::map<std::string, Job> jobs_;  // by common directory
  // Per common directory: tips the last write could not put in the graph.
  std::map<std::string, std::set<std::string>> unreachable_tips_;
  // Per common directory: when the last write failed (a failing write is not
  // repeated for every page).
  std::map<std::string, std::chrono::steady_clock::time_point> failed_at_;
};

// The process's upkeep: one registry of running writes for every window.
// The application handle stops its writes before it goes, since their
// notifications reach the interface through it.
Upkeep& shared_upkeep();

}  // namespace quorvanta::commit_graph
