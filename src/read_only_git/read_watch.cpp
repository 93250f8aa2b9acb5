/*
 * Registers a thread's library reads with the watchdog and remembers them, so that a read released
 * from a stuck file can be explained afterwards. Each thread keeps its own list of weak
 * references, which the constructor fills and the two lookups search. The state shared with the
 * watchdog is read and changed under the watch's mutex.
 */
#include "read_only_git/read_watch.hpp"

#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "app_diagnostics/app_diagnostics.hpp"
#include "git_command/bounded_read.hpp"
#include "git_command/paused_repositories.hpp"
#include "git_command/run_origin.hpp"
#include "support/process_watchdog.hpp"
#include "support/utf8.hpp"

namespace quorvanta::read_only_git {
namespace {

// The watches of the calling thread's reads that have not ended.
std::vector<std::weak_ptr<support::ThreadWatch>>& this_threads_watches() {
  thread_local std::vector<std::weak_ptr<support::ThreadWatch>> watches;
  return watches;
}

}  // namespace

ReadWatch::ReadWatch(const std::filesystem::path& repository) : watch_(std::make_shared<support::ThreadWatch>()) {
  // The watch names the constructing thread, so a ReadWatch has to be made on the thread that will
  // do the reading.
  watch_->thread = ::gettid();
  watch_->window = git_command::no_progress_window();
  // The callback outlives this constructor, so it holds its own copy of the path. Whether the
  // program started the work is settled now, at construction, and not when the read gets stuck.
  watch_->on_stuck = [repository, pauses = git_command::program_started()](
                         const support::ThreadWatch::Release& release) {
    app_diagnostics::log("library_read_released",
                         "repo=" + support::utf8::path_text(repository) + " reason=" + release.reason);
    if (pauses) git_command::pause_repository(repository, release.reason, std::filesystem::path(release.file));
  };
  auto& watches = this_threads_watches();
  // Dropping expired entries on each new read keeps the list from growing over the life of the
  // thread.
  std::erase_if(watches, [](const auto& watch) { return watch.expired(); });
  watches.push_back(watch_);
  // Registration comes last, when the thread, window and callback are all filled in.
  support::watch_thread(watch_);
}

ReadWatch::~ReadWatch() {
  std::scoped_lock lock(watch_->mutex);
  // Marks the read as over under the lock, since the watch object itself can outlive this one
  // through other shared owners.
  watch_->ended = true;
}

std::optional<std::string> ReadWatch::released_reason(std::string_view message) {
  for (const auto& kept : this_threads_watches()) {
    const auto watch = kept.lock();
    if (!watch) continue;
    std::scoped_lock lock(watch->mutex);
    // The message must contain the released file's name. Without that test, an unrelated failure
    // on this thread would be explained by an earlier release whose watch is still alive.
    if (watch->released && message.find(watch->released->file) != std::string_view::npos) {
      return watch->released->reason;
    }
  }
  return std::nullopt;
}

// Unlike released_reason, this needs no message: the first live watch with a release answers,
// whichever file it was.
std::optional<std::string> ReadWatch::released_on_this_thread() {
  for (const auto& kept : this_threads_watches()) {
    const auto watch = kept.lock();
    if (!watch) continue;
    std::scoped_lock lock(watch->mutex);
    if (watch->released) return watch->released->reason;
  }
  return std::nullopt;
}

}  // namespace quorvanta::read_only_git
