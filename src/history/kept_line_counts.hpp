#pragma once
// The line counts this process knows: a bounded memory memo in front of the
// files of line_count_store.hpp. A repository's file is read once per
// process, when its count digest is first known, and merged into the memo;
// new counts are written back by one writer thread, never on the way of an
// answer. The writer starts with the first write asked for and ends with
// finish(); a later write starts it again.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "history/counts_in_flight.hpp"
#include "history/line_count_store.hpp"
#include "support/bounded_memo.hpp"

namespace quorvanta::history {

class KeptLineCounts {
 public:
  // Where the files are, asked each time they are read or written (none:
  // memory only).
  using FolderOf = std::function<std::optional<std::filesystem::path>()>;

  explicit KeptLineCounts(FolderOf folder, LineCountStoreLimits limits = {});
  // Waits for the writes already asked for, as finish() does.
  ~KeptLineCounts();
  KeptLineCounts(const KeptLineCounts&) = delete;
  KeptLineCounts& operator=(const KeptLineCounts&) = delete;

  // The process's own: files in the "line-counts" folder of the user's cache
  // directory. Never destroyed: the application ends its writer
  // (finish_process_wide) before the process ends, so that no write runs
  // while what it uses is taken down.
  static KeptLineCounts& process_wide();
  // Ends the writer of the process's own, when it was ever made, once the
  // writes asked for are done.
  static void finish_process_wide();

  // Reads the repository's file for the digest, unless this instance did.
  void load(const std::filesystem::path& common_directory, const std::string& digest);

  [[nodiscard]] std::optional<LineCounts> find(const std::filesystem::path& common_directory,
                                               const std::string& digest, const std::string& id) const;
  void keep(const std::filesystem::path& common_directory, const std::string& digest,
            const std::string& id, LineCounts counts);

  // Queues the counts for the repository's file.
  void save(const std::filesystem::path& common_directory, const std::string& digest,
            std::vector<KeptCount> counts);
  // Returns once every queued write has ended.
  void flush();
  // Flushes, then ends the writer thread and waits for it.
  void finish();

  // The counts pages of this process are reading now (counts_in_flight.hpp),
  // keyed as the memo is.
  [[nodiscard]] CountsInFlight& in_flight() { return in_flight_; }
  [[nodiscard]] static std::string count_key(const std::filesystem::path& common_directory,
                                             const std::string& digest, const std::string& id);

 private:
  struct Write {
    LineCountStore store;
    std::filesystem::path common_directory;
    std::string digest;
    std::vector<KeptCount> counts;
  };
  void write_queued(const std::stop_token& stop);
  [[nodiscard]] std::optional<LineCountStore> store() const;

  FolderOf folder_;
  LineCountStoreLimits limits_;
  support::BoundedMemo<LineCounts> memo_;
  CountsInFlight in_flight_;

  std::mutex loaded_mutex_;
  std::unordered_set<std::string> loaded_;

  std::mutex queue_mutex_;
  std::condition_variable_any queue_changed_;
  std::deque<Write> queue_;
  bool writing_ = false;
  std::jthread writer_;  // guarded by queue_mutex_; started by save()
};

}  // namespace quorvanta::history
