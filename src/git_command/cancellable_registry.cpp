/*
 * Keeps the cancel flags of running operations in one map for the process, under the repository's
 * path text and the log entry's id. Starting an operation adds its flag, unregistering removes it,
 * and the two cancel functions set flags that the running side holds too. Cancelling only sets a
 * flag; it does not wait for the run to end.
 */
#include "git_command/cancellable_registry.hpp"

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "support/utf8.hpp"

namespace quorvanta::git_command {
namespace {

using Key = std::pair<std::string, std::uint64_t>;

struct CancellableOperations {
  std::mutex mutex;
  std::map<Key, CancelFlag> flags;  // guarded by mutex
};

CancellableOperations& registry() {
  static CancellableOperations operations;
  return operations;
}

}  // namespace

// The callback runs under the lock, so no cancel can look between the opening of the entry and the
// registering of its flag. It must not call back into this registry, because the mutex is not
// recursive.
StartedOperation start_cancellable_operation(const std::filesystem::path& repository,
                                             const std::function<std::optional<std::uint64_t>()>& start) {
  auto& operations = registry();
  std::lock_guard lock(operations.mutex);
  StartedOperation started{start(), nullptr};
  if (!started.id) return started;
  started.flag = std::make_shared<std::atomic<bool>>(false);
  operations.flags.insert_or_assign(Key{support::utf8::path_text(repository), *started.id}, started.flag);
  return started;
}

void unregister_cancellable_operation(const std::filesystem::path& repository, std::uint64_t id) {
  auto& operations = registry();
  std::lock_guard lock(operations.mutex);
  operations.flags.erase(Key{support::utf8::path_text(repository), id});
}

bool cancel_cancellable_operation(const std::filesystem::path& repository, std::uint64_t id) {
  CancelFlag flag;
  {
    auto& operations = registry();
    std::lock_guard lock(operations.mutex);
    const auto found = operations.flags.find(Key{support::utf8::path_text(repository), id});
    if (found == operations.flags.end()) return false;
    // The shared pointer is copied, so the flag outlives an unregistering that happens once the
    // lock is released.
    flag = found->second;
  }
  flag->store(true);
  return true;
}

bool cancel_cancellable_operations(const std::filesystem::path& repository) {
  const std::string text = support::utf8::path_text(repository);
  std::vector<CancelFlag> flags;
  {
    auto& operations = registry();
    std::lock_guard lock(operations.mutex);
    // Keys sort by path and then id, so one repository's entries are adjacent. With ("/a", 3),
    // ("/a", 7) and ("/b", 1), cancelling "/a" starts at 3, takes 7 and stops at "/b".
    for (auto it = operations.flags.lower_bound(Key{text, 0});
         it != operations.flags.end() && it->first.first == text; ++it) {
      flags.push_back(it->second);
    }
  }
  for (const auto& flag : flags) flag->store(true);
  return !flags.empty();
}

}  // namespace quorvanta::git_command
