#include "repository/kept_references.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "repository/state_fingerprint.hpp"
#include "repository/summary_cache.hpp"
#include "support/poisonable_mutex.hpp"

namespace quorvanta::repository::kept_references {
namespace {

namespace fs = std::filesystem;

struct Entry {
  StateFingerprint stamps;
  References references;
  std::size_t bytes = 0;
  std::uint64_t last_use = 0;
};

struct Store {
  std::unordered_map<std::string, Entry> entries;
  std::size_t bytes = 0;
  std::uint64_t uses = 0;
};

// A poisoned lock keeps its content: every entry is checked against the
// files before it is used.
support::PoisonableMutex<Store> STORE;

// The same repository is named by the same key however it was reached.
std::string key_of(const fs::path& common_directory) {
  std::error_code error;
  auto canonical = fs::canonical(common_directory, error);
  return error ? common_directory.lexically_normal().native() : canonical.native();
}

std::int64_t nanoseconds_since_epoch(std::chrono::system_clock::time_point time) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

void erase(Store& store, std::unordered_map<std::string, Entry>::iterator entry) {
  store.bytes -= entry->second.bytes;
  store.entries.erase(entry);
}

}  // namespace

std::size_t footprint(const std::vector<read_only_git::Reference>& references) {
  std::size_t bytes = sizeof(Entry) + references.capacity() * sizeof(read_only_git::Reference);
  for (const auto& reference : references) {
    bytes += reference.name.capacity() + reference.target.capacity();
    if (reference.symbolic_target) bytes += reference.symbolic_target->capacity();
  }
  return bytes;
}

void keep(const fs::path& common_directory, const std::vector<read_only_git::Reference>& references,
          std::chrono::system_clock::time_point read_started) {
  auto stamps = shown_reference_stamps(common_directory);
  const auto settled_before = nanoseconds_since_epoch(read_started - summary_cache::kSettledAge);
  if (stamps.newest_modified_ns >= settled_before) return;
  const std::size_t bytes = footprint(references);
  if (bytes > kCapacityBytes) return;

  const auto key = key_of(common_directory);
  auto store = STORE.lock();
  if (const auto found = store->entries.find(key); found != store->entries.end()) erase(*store, found);
  while (store->bytes + bytes > kCapacityBytes) {
    erase(*store, std::ranges::min_element(store->entries, {}, [](const auto& item) {
            return item.second.last_use;
          }));
  }
  store->bytes += bytes;
  store->entries.emplace(
      key, Entry{std::move(stamps), std::make_shared<const std::vector<read_only_git::Reference>>(references),
                 bytes, ++store->uses});
}

References reuse(const fs::path& common_directory) {
  const auto key = key_of(common_directory);
  StateFingerprint kept_stamps;
  {
    auto store = STORE.lock();
    const auto found = store->entries.find(key);
    if (found == store->entries.end()) return nullptr;
    kept_stamps = found->second.stamps;
  }
  // The files are looked at outside the lock; the entry is used only when it
  // is still the one whose stamps were compared.
  const bool unchanged = shown_reference_stamps(common_directory) == kept_stamps;
  auto store = STORE.lock();
  const auto found = store->entries.find(key);
  if (found == store->entries.end() || !(found->second.stamps == kept_stamps)) return nullptr;
  if (!unchanged) {
    erase(*store, found);
    return nullptr;
  }
  found->second.last_use = ++store->uses;
  return found->second.references;
}

}  // namespace quorvanta::repository::kept_references
