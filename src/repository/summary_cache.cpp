#include "repository/summary_cache.hpp"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "repository/state_fingerprint.hpp"
#include "support/poisonable_mutex.hpp"

namespace quorvanta::repository::summary_cache {
namespace {

// Enough for every repository a session has open and its recent list.
constexpr std::size_t kCapacity = 64;

struct Entry {
  std::filesystem::path opened;
  RepositorySummary summary;
  StateFingerprint fingerprint;
  std::uint64_t last_use = 0;
};

struct Store {
  std::unordered_map<std::string, Entry> entries;
  std::uint64_t uses = 0;
};

// The process-wide store. A poisoned lock keeps its content: every entry is
// checked against the files before it is used.
support::PoisonableMutex<Store> STORE;

std::int64_t nanoseconds_since_epoch(std::chrono::system_clock::time_point time) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

}  // namespace

std::optional<RepositorySummary> reuse(const std::string& key) {
  Entry candidate;
  {
    auto store = STORE.lock();
    const auto found = store->entries.find(key);
    if (found == store->entries.end()) return std::nullopt;
    found->second.last_use = ++store->uses;
    candidate = found->second;
  }
  if (state_fingerprint(candidate.opened, candidate.summary) == candidate.fingerprint) {
    return std::move(candidate.summary);
  }
  auto store = STORE.lock();
  const auto found = store->entries.find(key);
  if (found != store->entries.end() && found->second.fingerprint == candidate.fingerprint) {
    store->entries.erase(found);
  }
  return std::nullopt;
}

void keep(const std::string& key, const std::filesystem::path& opened,
          const RepositorySummary& summary, std::chrono::system_clock::time_point read_started) {
  auto fingerprint = state_fingerprint(opened, summary);
  const auto settled_before = nanoseconds_since_epoch(read_started - kSettledAge);
  if (fingerprint.newest_modified_ns >= settled_before) return;

  auto store = STORE.lock();
  if (store->entries.size() >= kCapacity && !store->entries.contains(key)) {
    const auto oldest = std::ranges::min_element(
        store->entries, {}, [](const auto& item) { return item.second.last_use; });
    store->entries.erase(oldest);
  }
  store->entries.insert_or_assign(
      key, Entry{opened, summary, std::move(fingerprint), ++store->uses});
}

}  // namespace quorvanta::repository::summary_cache
