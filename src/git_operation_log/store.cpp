// The process-wide operation log: kept in memory, saved whole after every change.

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <iterator>
#include <limits>
#include <optional>

#include "git_operation_log/git_operation_log.hpp"
#include "git_operation_log/persisted_log.hpp"
#include "support/clock.hpp"
#include "support/files.hpp"
#include "support/poisonable_mutex.hpp"
#include "support/redact.hpp"
#include "support/utf8.hpp"

namespace quorvanta::git_operation_log {
namespace {

// Counted for each repository path on its own, so a busy repository cannot push out the entries of
// another.
constexpr std::size_t kMaxEntriesPerRepository = 250;
constexpr std::string_view kInterruptedLine = "Operation interrupted when Quorvanta restarted.";

struct OperationLogStore {
  std::filesystem::path file;
  std::deque<GitOperationLogEntry> entries;  // oldest first
  // Above every id in entries, until the ids reach the largest value.
  std::uint64_t next_id = 1;
};

// Empty until configure ran. A poisoned lock is no reason to stop logging:
// every operation carries on with the entries as they stand.
support::PoisonableMutex<std::optional<OperationLogStore>>& store_mutex() {
  // A local static is built on the first call, and the language makes that first call safe between
  // threads.
  static support::PoisonableMutex<std::optional<OperationLogStore>> STORE;
  return STORE;
}

std::uint64_t following(std::uint64_t id) {
  // Saturates: 7 gives 8, but the largest value gives itself instead of wrapping to 0.
  return id == std::numeric_limits<std::uint64_t>::max() ? id : id + 1;
}

// The file is replaced through a temporary sibling, so a write cut short
// leaves the previous log, never half of one.
std::expected<void, std::string> save(const OperationLogStore& store) {
  // A bare name such as "log.json" has no parent and is refused before anything is created.
  if (!store.file.has_parent_path()) {
    return std::unexpected(std::string("operation log path has no parent directory"));
  }
  if (auto created = support::files::create_private_directories(store.file.parent_path()); !created) {
    return created;
  }
  std::filesystem::path temporary = store.file;
  // Appends to the file name without a separator: "log.json" becomes "log.json.tmp" in the same
  // directory, so both names are on one file system.
  temporary += ".tmp";
  return support::files::write_replacing(store.file, temporary,
                                         detail::serialize_persisted_log(store.entries), 0600);
}

void report(std::string_view prefix, const std::string& failure) {
  fmt::print(stderr, "{}{}\n", prefix, failure);
}

// Drops the repository's oldest entries beyond the cap, pending ones included.
void prune(std::deque<GitOperationLogEntry>& entries, const std::string& repository) {
  // The count has to be known before anything is erased: 253 entries of this repository give an
  // excess of 3.
  const auto count = static_cast<std::size_t>(std::ranges::count_if(
      entries,
      [&](const GitOperationLogEntry& entry) { return entry.repository_path == repository; }));
  if (count <= kMaxEntriesPerRepository) return;
  std::size_t excess = count - kMaxEntriesPerRepository;
  // Entries lie oldest first, and excess is captured by reference so that it counts down across
  // the calls. With an excess of 3, the first three entries of this repository go and the later
  // ones stay; other repositories are passed over.
  std::erase_if(entries, [&](const GitOperationLogEntry& entry) {
    if (excess == 0 || entry.repository_path != repository) return false;
    --excess;
    return true;
  });
}

// Appends a new entry under the next id and keeps the repository within the cap.
std::uint64_t append(OperationLogStore& store, GitOperationLogEntry entry) {
  // Overwrites whatever id the caller's entry came with; callers leave it unset.
  entry.id = store.next_id;
  store.next_id = following(store.next_id);
  // Copied out because the entry is moved away before prune needs its path.
  const std::string repository = entry.repository_path;
  store.entries.push_back(std::move(entry));
  prune(store.entries, repository);
  // The new entry is still last: prune takes entries from the front, and the cap is above zero.
  return store.entries.back().id;
}

// Both id and path must match, so an id used with the wrong repository finds nothing. The pointer
// is good only while the lock is held and until entries are added to or removed from the deque.
GitOperationLogEntry* find(OperationLogStore& store, std::uint64_t id,
                           const std::string& repository) {
  const auto found = std::ranges::find_if(store.entries, [&](const GitOperationLogEntry& entry) {
    return entry.id == id && entry.repository_path == repository;
  });
  return found == store.entries.end() ? nullptr : &*found;
}

// Runs that were still going when the program stopped end as failed.
bool mark_interrupted(std::deque<GitOperationLogEntry>& entries) {
  bool marked = false;
  for (auto& entry : entries) {
    if (entry.completed) continue;
    // Also keeps the next load from marking the entry a second time.
    entry.completed = true;
    entry.succeeded = false;
    // Puts the notice on a line of its own: "abc" becomes "abc", a line feed and the notice, while
    // empty output becomes the notice alone.
    if (!entry.output.empty() && !entry.output.ends_with('\n')) entry.output += '\n';
    entry.output += kInterruptedLine;
    marked = true;
  }
  return marked;
}

std::expected<OperationLogStore, std::string> load(const std::filesystem::path& log_file) {
  OperationLogStore store{log_file, {}, 1};
  struct stat info {};
  // When stat fails, the log starts empty with id 1. A file that is found but cannot be read or
  // parsed is an error instead.
  if (::stat(log_file.c_str(), &info) != 0) return store;

  auto text = support::files::read_all(log_file);
  if (!text) return std::unexpected(text.error());
  auto entries = detail::parse_persisted_log(*text);
  if (!entries) return std::unexpected(entries.error());
  store.entries.assign(std::make_move_iterator(entries->begin()),
                       std::make_move_iterator(entries->end()));
  if (!store.entries.empty()) {
    // Takes the largest id, wherever it stands: ids 4, 9, 7 give 10. The check for empty comes
    // first because the maximum of an empty range is undefined.
    store.next_id = following(std::ranges::max(store.entries, {}, &GitOperationLogEntry::id).id);
  }
  // Saved at once so that file and memory agree; if that save fails, the whole load fails.
  if (mark_interrupted(store.entries)) {
    if (auto saved = save(store); !saved) return std::unexpected(saved.error());
  }
  return store;
}

}  // namespace

std::expected<void, std::string> configure(const std::filesystem::path& log_file) {
  // Loading runs before the lock is taken, and a failure returns before the store is touched, so
  // the log in use stays in place.
  auto loaded = load(log_file);
  if (!loaded) return std::unexpected(loaded.error());
  auto guard = store_mutex().lock();
  *guard = std::move(*loaded);
  return {};
}

// The copy that a HeldLog carries. It repeats the fields of OperationLogStore because that type is
// local to this file and cannot be named from outside.
struct HeldLog::Store {
  std::filesystem::path file;
  std::deque<GitOperationLogEntry> entries;
  std::uint64_t next_id = 1;
};

std::optional<std::filesystem::path> HeldLog::file() const {
  if (!store) return std::nullopt;
  return store->file;
}

HeldLog held_log() {
  auto guard = store_mutex().lock();
  if (!guard->has_value()) return {};
  const OperationLogStore& held = **guard;
  // A full copy made under the lock, so later changes to the log do not reach it.
  return HeldLog{std::make_shared<const HeldLog::Store>(
      HeldLog::Store{held.file, held.entries, held.next_id})};
}

void put_back(const HeldLog& held) {
  auto guard = store_mutex().lock();
  // Only memory is replaced; the file is not written until a later change is saved. The held
  // fields are copied, not moved, so the same HeldLog can be put back again.
  if (held.store) {
    *guard = OperationLogStore{held.store->file, held.store->entries, held.store->next_id};
  } else {
    guard->reset();
  }
}

std::optional<std::uint64_t> start(const std::filesystem::path& repository,
                                   const std::vector<std::string>& arguments, bool automatic) {
  // The lock is held through the save, here and in the other changing calls, so two changes cannot
  // reach the file in the wrong order.
  auto guard = store_mutex().lock();
  if (!guard->has_value()) return std::nullopt;
  OperationLogStore& store = **guard;
  const std::uint64_t id =
      append(store, GitOperationLogEntry{
                        .repository_path = support::utf8::path_text(repository),
                        .command = display_command(arguments),
                        .succeeded = false,
                        .output = {},
                        .finished_at = support::clock::unix_millis_now(),
                        .automatic = automatic,
                        .completed = false,
                    });
  if (auto saved = save(store); !saved) {
    // A pending entry that is not on disk could never be marked interrupted;
    // the caller records the run in one step instead.
    std::erase_if(store.entries,
                  [id](const GitOperationLogEntry& entry) { return entry.id == id; });
    report("could not persist pending Git operation log: ", saved.error());
    return std::nullopt;
  }
  return id;
}

void update_output(std::uint64_t id, const std::filesystem::path& repository, std::string output) {
  auto guard = store_mutex().lock();
  if (!guard->has_value()) return;
  OperationLogStore& store = **guard;
  GitOperationLogEntry* entry = find(store, id, support::utf8::path_text(repository));
  // Output that arrives after finish is ignored, so it cannot replace the final text. An entry
  // that was pruned or cleared meanwhile is skipped as well.
  if (entry == nullptr || entry->completed) return;
  entry->output = support::redact_credentials(output);
  // Until finish runs, this holds the time of the latest update.
  entry->finished_at = support::clock::unix_millis_now();
  if (auto saved = save(store); !saved) {
    report("could not update pending Git operation output: ", saved.error());
  }
}

void finish(std::uint64_t id, const std::filesystem::path& repository, bool succeeded,
            std::string output) {
  auto guard = store_mutex().lock();
  if (!guard->has_value()) return;
  OperationLogStore& store = **guard;
  GitOperationLogEntry* entry = find(store, id, support::utf8::path_text(repository));
  // Unlike update_output, this does not look at completed: a second finish overwrites the first.
  if (entry == nullptr) return;
  entry->succeeded = succeeded;
  entry->output = support::redact_credentials(output);
  entry->finished_at = support::clock::unix_millis_now();
  entry->completed = true;
  if (auto saved = save(store); !saved) {
    report("could not update Git operation log: ", saved.error());
  }
}

void record_with_metadata(const std::filesystem::path& repository,
                          const std::vector<std::string>& arguments, bool succeeded,
                          std::string output, bool automatic) {
  auto guard = store_mutex().lock();
  if (!guard->has_value()) return;
  OperationLogStore& store = **guard;
  append(store, GitOperationLogEntry{
                    .repository_path = support::utf8::path_text(repository),
                    .command = display_command(arguments),
                    .succeeded = succeeded,
                    .output = support::redact_credentials(output),
                    .finished_at = support::clock::unix_millis_now(),
                    .automatic = automatic,
                    .completed = true,
                });
  if (auto saved = save(store); !saved) {
    report("could not persist Git operation log: ", saved.error());
  }
}

// Copies the entries oldest first, so the caller can use them after the lock is gone. A log that
// was never configured gives an empty list.
std::vector<GitOperationLogEntry> query(const std::filesystem::path& repository) {
  const std::string text = support::utf8::path_text(repository);
  std::vector<GitOperationLogEntry> entries;
  auto guard = store_mutex().lock();
  if (!guard->has_value()) return entries;
  std::ranges::copy_if(
      (*guard)->entries, std::back_inserter(entries),
      [&](const GitOperationLogEntry& entry) { return entry.repository_path == text; });
  return entries;
}

std::expected<void, std::string> clear(const std::filesystem::path& repository) {
  const std::string text = support::utf8::path_text(repository);
  auto guard = store_mutex().lock();
  if (!guard->has_value()) return {};
  OperationLogStore& store = **guard;
  // next_id stays as it is, so a run still holding the id of a cleared entry finds nothing instead
  // of a newer entry.
  std::erase_if(store.entries,
                [&](const GitOperationLogEntry& entry) { return entry.repository_path == text; });
  return save(store);
}

}  // namespace quorvanta::git_operation_log
