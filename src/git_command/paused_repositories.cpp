/*
 * Keeps one table in memory, for the whole process, of the repositories whose automatic work is
 * held back and why. A pause may carry a stamp of the file that was waited on; nothing watches
 * that file, but repository_pause takes a new stamp when asked and drops the pause if the two
 * differ. resume_repository drops it whatever the file's state. The map, the queue of ages and the
 * byte count change together under one mutex.
 */
#include "git_command/paused_repositories.hpp"

#include <sys/stat.h>

#include <deque>
#include <mutex>
#include <unordered_map>

#include "app_diagnostics/app_diagnostics.hpp"
#include "git_command/automatic_settings.hpp"
#include "git_command/repository_key.hpp"

namespace quorvanta::git_command {
namespace {

// Far more repositories than a user keeps open; the oldest pause goes first.
constexpr std::size_t kKeptPauses = 256;
// 1,048,576 bytes for keys, reasons and file paths together, so long texts can push out old pauses
// before there are 256.
constexpr std::size_t kKeptPauseBytes = 1U << 20U;

// What a file was when a pause named it: a change of any of these (its
// removal too) lifts the pause.
struct PausedFileStamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  mode_t mode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};
  bool operator==(const PausedFileStamp& other) const {
    return exists == other.exists && device == other.device && inode == other.inode &&
           mode == other.mode && size == other.size && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec && changed.tv_sec == other.changed.tv_sec &&
           changed.tv_nsec == other.changed.tv_nsec;
  }
};

// lstat describes a symbolic link itself, not its target. A failure gives the stamp of an absent
// file, so a pause on a file that was missing is lifted once the file appears.
PausedFileStamp paused_file_stamp(const std::filesystem::path& file) {
  struct stat info {};
  if (::lstat(file.c_str(), &info) != 0) return {};
  return {true, info.st_dev, info.st_ino, info.st_mode, info.st_size, info.st_mtim, info.st_ctim};
}

struct Pause {
  std::string reason;
  std::optional<std::filesystem::path> file;
  PausedFileStamp stamp;
};

// One key for each spelling of a repository's path that names it alike.
class Pauses {
 public:
  bool pause(std::string key, std::string reason, const std::optional<std::filesystem::path>& file) {
    std::scoped_lock lock(mutex_);
    if (reasons_.contains(key)) return false;
    // Counted before the moves below empty the strings; forget subtracts the same three sizes.
    bytes_ += key.size() + reason.size() + (file ? file->native().size() : 0);
    order_.push_back(key);
    reasons_.emplace(std::move(key), Pause{std::move(reason), file, file ? paused_file_stamp(*file) : PausedFileStamp{}});
    // With short texts, the 257th pause drops the first one.
    while (!order_.empty() && (order_.size() > kKeptPauses || bytes_ > kKeptPauseBytes)) {
      forget(order_.front());
    }
    return true;
  }

  std::optional<std::string> reason(const std::string& key) {
    std::scoped_lock lock(mutex_);
    const auto found = reasons_.find(key);
    if (found == reasons_.end()) return std::nullopt;
    const auto& pause = found->second;
    if (pause.file && paused_file_stamp(*pause.file) != pause.stamp) {
      app_diagnostics::log("repository_resumed", "repository=" + key + " reason=file changed");
      forget(key);
      return std::nullopt;
    }
    return pause.reason;
  }

  bool resume(const std::string& key) {
    std::scoped_lock lock(mutex_);
    return forget(key);
  }

 private:
  // The caller holds mutex_. The key is taken by value because pause passes the front of order_,
  // an element that the erase below destroys while still comparing with it.
  bool forget(std::string key) {
    const auto found = reasons_.find(key);
    if (found == reasons_.end()) return false;
    bytes_ -= found->first.size() + found->second.reason.size() +
              (found->second.file ? found->second.file->native().size() : 0);
    reasons_.erase(found);
    std::erase(order_, key);
    return true;
  }

  mutable std::mutex mutex_;
  std::unordered_map<std::string, Pause> reasons_;
  std::deque<std::string> order_;
  std::size_t bytes_ = 0;
};

Pauses& pauses() {
  static Pauses kept;
  return kept;
}

}  // namespace

void pause_repository(const std::filesystem::path& repository, std::string reason,
                      const std::optional<std::filesystem::path>& waited_on) {
  auto key = repository_key(repository);
  // The key and reason are copied into the call, as the log line still needs them; a repository
  // already paused is not logged again.
  if (pauses().pause(key, reason, waited_on)) {
    app_diagnostics::log("repository_paused", "repository=" + key + " reason=" + reason);
  }
}

std::optional<std::string> repository_pause(const std::filesystem::path& repository) {
  return pauses().reason(repository_key(repository));
}

bool resume_repository(const std::filesystem::path& repository) {
  const bool paused = pauses().resume(repository_key(repository));
  // A configuration listing that made no progress and was stopped is asked again too.
  const bool listing_stopped = forget_stuck_configuration(repository);
  // Both steps have run by now. Written inside this expression, the second would be skipped
  // whenever the first found a pause.
  return paused || listing_stopped;
}

}  // namespace quorvanta::git_command
