/*
 * Puts a memory memo in front of line count files on disk. load() copies a file into the memo,
 * find() and keep() touch the memo alone, and save() queues counts for a background thread that
 * writes them to the files. As save() does not fill the memo, a caller that wants counts both
 * remembered and written calls keep() as well. One mutex guards the set of files already read,
 * another the queue, the writer handle and the writing flag.
 */
#include "history/kept_line_counts.hpp"

#include <fmt/format.h>

#include <atomic>
#include <system_error>

#include "app_diagnostics/app_diagnostics.hpp"
#include "support/user_directories.hpp"

namespace quorvanta::history {
namespace {

namespace fs = std::filesystem;

// Line counts of the commits of recent pages, by repository, digest and id.
constexpr std::size_t kKeptLineCounts = 100'000;
constexpr std::size_t kKeptLineCountBytes = 24u << 20;
// Files read in this process; forgotten all at once past this many.
constexpr std::size_t kLoadedFiles = 256;

// The NUL after the path and after the digest keeps the parts apart: a path cannot hold one, so
// "a" with digest "bc" and "ab" with digest "c" give different keys.
std::string memo_key(const fs::path& common_directory, const std::string& digest, const std::string& id) {
  std::string key = common_directory.native();
  key += '\0';
  key += digest;
  key += '\0';
  key += id;
  return key;
}

}  // namespace

std::string KeptLineCounts::count_key(const fs::path& common_directory, const std::string& digest,
                                      const std::string& id) {
  return memo_key(common_directory, digest, id);
}

KeptLineCounts::KeptLineCounts(FolderOf folder, LineCountStoreLimits limits)
    : folder_(std::move(folder)), limits_(limits), memo_(kKeptLineCounts, kKeptLineCountBytes) {}

KeptLineCounts::~KeptLineCounts() { finish(); }

namespace {

// Tells finish_process_wide() whether the instance exists; asking process_wide() instead would
// create one only to end it.
std::atomic<bool>& process_wide_made() {
  static std::atomic<bool> made{false};
  return made;
}

}  // namespace

KeptLineCounts& KeptLineCounts::process_wide() {
  static auto* kept = new KeptLineCounts([]() -> std::optional<fs::path> {
    auto cache = support::cache_directory();
    if (!cache) {
      app_diagnostics::log("line_count_store", fmt::format("memory only reason={}", cache.error()));
      return std::nullopt;
    }
    return *cache / "line-counts";
  });
  process_wide_made().store(true);
  return *kept;
}

void KeptLineCounts::finish_process_wide() {
  if (process_wide_made().load()) process_wide().finish();
}

std::optional<LineCountStore> KeptLineCounts::store() const {
  // An empty function would throw when called, so it is tested first and means the same as no
  // folder: memory only.
  auto folder = folder_ ? folder_() : std::nullopt;
  if (!folder) return std::nullopt;
  return LineCountStore(std::move(*folder), limits_);
}

void KeptLineCounts::load(const fs::path& common_directory, const std::string& digest) {
  const auto kept = store();
  if (!kept) return;
  const auto file = kept->file_of(common_directory, digest).native();
  {
    std::lock_guard lock(loaded_mutex_);
    // A full set is emptied before the lookup, so even a file already in it is then read again;
    // that only merges its counts into the memo once more.
    if (loaded_.size() >= kLoadedFiles) loaded_.clear();
    // The file is marked before it is read, outside the lock. A second caller for the same file
    // returns at once, perhaps before the memo is filled.
    if (!loaded_.insert(file).second) return;
  }
  for (auto& count : kept->read(common_directory, digest)) {
    memo_.keep(memo_key(common_directory, digest, count.id), count.counts);
  }
}

std::optional<LineCounts> KeptLineCounts::find(const fs::path& common_directory, const std::string& digest,
                                               const std::string& id) const {
  return memo_.find(memo_key(common_directory, digest, id));
}

void KeptLineCounts::keep(const fs::path& common_directory, const std::string& digest, const std::string& id,
                          LineCounts counts) {
  memo_.keep(memo_key(common_directory, digest, id), counts);
}

void KeptLineCounts::save(const fs::path& common_directory, const std::string& digest,
                          std::vector<KeptCount> counts) {
  if (counts.empty()) return;
  // The folder as it is now: the writer may run after the environment moved on.
  auto kept = store();
  if (!kept) return;
  {
    std::lock_guard lock(queue_mutex_);
    queue_.push_back({std::move(*kept), common_directory, digest, std::move(counts)});
    // Not joinable means that no writer was started yet or that finish() has taken it away.
    if (!writer_.joinable()) {
      try {
        writer_ = std::jthread([this](const std::stop_token& stop) { write_queued(stop); });
      } catch (const std::system_error&) {
        // No thread: the counts stay in memory only.
        app_diagnostics::log("line_count_store", "not written reason=no writer thread");
        // The lock is still held, so the last entry is the one pushed above. Left in the queue
        // with no writer, it would keep flush() and finish() waiting forever.
        queue_.pop_back();
      }
    }
  }
  // The writer and flush() wait on the same condition; waking just one waiter could wake the wrong
  // one.
  queue_changed_.notify_all();
}

void KeptLineCounts::flush() {
  std::unique_lock lock(queue_mutex_);
  // The writer takes an entry off the queue before writing it, so an empty queue alone does not
  // mean that the write has ended.
  queue_changed_.wait(lock, [this] { return queue_.empty() && !writing_; });
}

void KeptLineCounts::finish() {
  std::jthread writer;
  {
    std::unique_lock lock(queue_mutex_);
    queue_changed_.wait(lock, [this] { return queue_.empty() && !writing_; });
    // Taking the handle under the lock lets a later save() start a new writer. The join comes
    // after the lock is released, because the writer needs that mutex to leave its wait.
    writer = std::move(writer_);
  }
  if (!writer.joinable()) return;
  writer.request_stop();
  queue_changed_.notify_all();
  writer.join();
}

void KeptLineCounts::write_queued(const std::stop_token& stop) {
  std::unique_lock lock(queue_mutex_);
  while (true) {
    // A stop request also ends this wait, but entries still queued are written first: the loop
    // returns only when it finds the queue empty.
    queue_changed_.wait(lock, stop, [this] { return !queue_.empty(); });
    if (queue_.empty()) return;  // stopped
    auto write = std::move(queue_.front());
    queue_.pop_front();
    writing_ = true;
    // Writing without the lock lets save() go on queueing meanwhile. A failed write is logged and
    // not tried again.
    lock.unlock();
    if (auto added = write.store.add(write.common_directory, write.digest, write.counts); !added) {
      app_diagnostics::log("line_count_store", fmt::format("not written reason={}", added.error()));
    }
    lock.lock();
    writing_ = false;
    queue_changed_.notify_all();
  }
}

}  // namespace quorvanta::history
