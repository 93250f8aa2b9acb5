#include "commit_graph/upkeep.hpp"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <expected>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "app_diagnostics/app_diagnostics.hpp"
#include "commit_graph/graph_coverage.hpp"
#include "git_command/automatic_settings.hpp"
#include "git_command/bounded_read.hpp"
#include "git_command/git_command.hpp"
#include "git_operation_log/git_operation_log.hpp"
#include "repository/git_folder_file.hpp"

namespace quorvanta::commit_graph {
namespace {

constexpr int kLowestPriority = 19;
constexpr std::chrono::minutes kRetryAfterFailure{10};
// The idle I/O class (ioprio_set: who = process, class 3 in the top bits).
constexpr int kIoPriorityWhoProcess = 1;
constexpr int kIoPriorityIdle = 3 << 13;

std::filesystem::path objects_directory(const Repository& repository) {
  return repository.common_directory / "objects";
}

bool lock_held(const std::filesystem::path& objects) {
  std::error_code error;
  return std::filesystem::exists(objects / "info" / "commit-graph.lock", error) ||
         std::filesystem::exists(objects / "info" / "commit-graphs" / "commit-graph-chain.lock", error);
}

// Writable for us, and not marked read-only: a directory without any write
// bit is left alone even where this process could write it anyway (root).
bool writable(const std::filesystem::path& directory) {
  struct stat status {};
  if (::stat(directory.c_str(), &status) != 0) return false;
  return (status.st_mode & 0222) != 0 && ::access(directory.c_str(), W_OK) == 0;
}

bool object_directory_writable(const std::filesystem::path& objects) {
  std::error_code error;
  const auto info = objects / "info";
  if (!writable(objects)) return false;
  return !std::filesystem::exists(info, error) || writable(info);
}

// Whether the configuration turns the graph off: core.commitGraph (Git reads
// no graph) or gc.writeCommitGraph (the user does not want Git to write one),
// either false where it is last set. Unset or unreadable leaves it on.
bool graph_disabled(const std::filesystem::path& repository) {
  auto output = git_command::output_with_env(
      repository,
      {"config", "-z", "--type=bool", "--get-regexp", "^(core\\.commitgraph|gc\\.writecommitgraph)$"},
      {});
  if (!output || !output->status.success()) return false;
  // "<name>\n<value>\0" per entry, in the order Git reads them: the last wins.
  std::map<std::string, bool, std::less<>> off;
  std::string_view entries = output->stdout_bytes;
  while (!entries.empty()) {
    const auto end = entries.find('\0');
    const auto entry = entries.substr(0, end);
    entries = end == std::string_view::npos ? std::string_view{} : entries.substr(end + 1);
    const auto newline = entry.find('\n');
    if (newline == std::string_view::npos) continue;
    off[std::string(entry.substr(0, newline))] = entry.substr(newline + 1) == "false";
  }
  return std::ranges::any_of(off, [](const auto& setting) { return setting.second; });
}

// The files a write makes or replaces: the single graph, or the chain and
// the layers beside it.
std::expected<void, std::string> graph_files_inside(const std::filesystem::path& common_directory) {
  for (const char* relative : {"objects/info/commit-graph", "objects/info/commit-graphs/commit-graph-chain"}) {
    if (auto allowed = repository::own_write_allowed(common_directory, relative); !allowed) return allowed;
  }
  return {};
}

void lower_priority(pid_t pid) {
  (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(pid), kLowestPriority);
  (void)::syscall(SYS_ioprio_set, kIoPriorityWhoProcess, pid, kIoPriorityIdle);
}

}  // namespace

std::string_view decision_text(Decision decision) {
  switch (decision) {
    case Decision::Covered: return "covered";
    case Decision::Running: return "running";
    case Decision::Locked: return "locked";
    case Decision::NotWritable: return "not_writable";
    case Decision::Disabled: return "disabled";
    case Decision::Outside: return "outside";
    case Decision::Failed: return "failed";
    case Decision::Started: return "started";
  }
  return "unknown";
}

Upkeep::~Upkeep() { stop_running(); }

void Upkeep::stop_running() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (auto& [key, job] : jobs_) {
      // Git's lock files are removed by its own signal handler.
      if (job.pid > 0) ::kill(-job.pid, SIGTERM);
      if (job.thread.joinable()) threads.push_back(std::move(job.thread));
    }
  }
  for (auto& thread : threads) thread.join();
  std::lock_guard lock(mutex_);
  jobs_.clear();
  stopping_ = false;
  idle_.notify_all();
}

void Upkeep::reap_finished() {
  for (auto job = jobs_.begin(); job != jobs_.end();) {
    if (!job->second.finished) {
      ++job;
      continue;
    }
    // A finished thread has nothing left to do but return.
    if (job->second.thread.joinable()) job->second.thread.join();
    job = jobs_.erase(job);
  }
}

Decision Upkeep::consider(const Repository& repository, const std::vector<std::string>& tips,
                          Written written) {
  const auto objects = objects_directory(repository);
  const std::string key = repository.common_directory.lexically_normal().native();
  std::vector<std::string> wanted;
  {
    std::lock_guard lock(mutex_);
    reap_finished();
    if (stopping_) return Decision::Running;
    if (jobs_.contains(key)) return Decision::Running;
    if (const auto failed = failed_at_.find(key);
        failed != failed_at_.end() && std::chrono::steady_clock::now() - failed->second < kRetryAfterFailure) {
      return Decision::Failed;
    }
    const auto& ignored = unreachable_tips_[key];
    for (const auto& tip : tips) {
      if (!ignored.contains(tip)) wanted.push_back(tip);
    }
  }
  const auto graph = graph_files(objects);
  if (!graph.files.empty() && covers(graph, wanted)) return Decision::Covered;
  const auto skipped = [&](Decision decision) {
    app_diagnostics::log("commit_graph_write", fmt::format("repository={} skipped={}",
                                                           repository.path.native(),
                                                           decision_text(decision)));
    return decision;
  };
  if (lock_held(objects)) return skipped(Decision::Locked);
  if (!object_directory_writable(objects)) return skipped(Decision::NotWritable);
  if (auto allowed = graph_files_inside(repository.common_directory); !allowed) {
    app_diagnostics::log("commit_graph_write",
                         fmt::format("repository={} skipped={} file={}", repository.path.native(),
                                     decision_text(Decision::Outside), allowed.error()));
    return Decision::Outside;
  }
  if (graph_disabled(repository.path)) return skipped(Decision::Disabled);

  std::lock_guard lock(mutex_);
  if (stopping_ || jobs_.contains(key)) return Decision::Running;
  auto& job = jobs_[key];
  try {
    job.thread = std::thread([this, key, repository, split = graph.split, tips = std::move(wanted),
                              written = std::move(written)] {
      run(key, repository, split, tips, written);
    });
  } catch (const std::system_error&) {
    // No thread, no write: the next page asks again.
    jobs_.erase(key);
    return Decision::Running;
  }
  return Decision::Started;
}

void Upkeep::run(const std::string& key, const Repository& repository, bool split,
                 const std::vector<std::string>& tips, const Written& written) {
  std::vector<std::string> arguments = {"commit-graph", "write", "--reachable"};
  if (split) arguments.emplace_back("--split");
  bool succeeded = false;
  std::string output_text;
  std::optional<std::uint64_t> entry;

  auto spec = git_command::command();
  bool applied = false;
  if (spec) {
    // With the settings of the program's own work and its no-progress rule:
    // a write that makes no progress is stopped with its whole group and
    // tried again after kRetryAfterFailure; it does not pause the
    // repository's reads.
    auto added = git_command::add_repository_arguments(*spec, repository.path, arguments);
    if (added) applied = true;
    else output_text = added.error().message();
  } else {
    output_text = spec.error().message();
  }
  if (spec && applied) {
    if (spec->no_progress) spec->no_progress->on_stuck = nullptr;
    spec->own_process_group = true;
    std::optional<support::ChildProcess> child;
    {
      std::lock_guard lock(mutex_);
      if (!stopping_) {
        entry = git_operation_log::start(repository.path, arguments, true);
        auto spawned = support::ChildProcess::spawn(*spec);
        if (spawned) {
          lower_priority(spawned->pid());
          jobs_[key].pid = spawned->pid();
          child.emplace(std::move(*spawned));
        } else {
          output_text = spawned.error();
        }
      }
    }
    if (child) {
      auto finished = support::run_to_end(*child);
      std::lock_guard lock(mutex_);
      jobs_[key].pid = -1;
      if (finished) {
        succeeded = finished->status.success() && !finished->stuck;
        output_text = git_command::combined_output_bytes(finished->stdout_bytes, finished->stderr_bytes);
        if (finished->stuck) {
          output_text = git_command::stuck_run(repository.path, "commit-graph", finished->waited_on).message();
        }
      } else {
        output_text = finished.error();
      }
    }
  }
  if (entry) git_operation_log::finish(*entry, repository.path, succeeded, output_text);
  app_diagnostics::log("commit_graph_write",
                       fmt::format("repository={} split={} succeeded={}", repository.path.native(),
                                   split, succeeded));

  if (succeeded) {
    // Tips the reachable walk cannot put in the graph (a tag of a tree, say)
    // must not start a write on every page.
    const auto graph = graph_files(objects_directory(repository));
    std::set<std::string> unreachable;
    for (const auto& tip : tips) {
      if (!covers(graph, {tip})) unreachable.insert(tip);
    }
    bool stopping;
    {
      std::lock_guard lock(mutex_);
      unreachable_tips_[key] = std::move(unreachable);
      stopping = stopping_;
    }
    if (written && !stopping) {
      try {
        written(repository.path);
      } catch (...) {
        // The interface may be gone; the graph is written all the same.
      }
    }
  }
  std::lock_guard lock(mutex_);
  if (!succeeded && !stopping_) failed_at_[key] = std::chrono::steady_clock::now();
  jobs_[key].finished = true;
  idle_.notify_all();
}

void Upkeep::wait_idle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] {
    for (const auto& [key, job] : jobs_) {
      if (!job.finished) return false;
    }
    return true;
  });
  reap_finished();
}

Upkeep& shared_upkeep() {
  static Upkeep upkeep;
  return upkeep;
}

}  // namespace quorvanta::commit_graph
