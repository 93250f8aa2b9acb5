#include "repository/place_cache.hpp"

#include "repository/state_fingerprint.hpp"
#include "repository/summary_cache.hpp"
#include "support/bounded_memo.hpp"

namespace quorvanta::repository::place_cache {
namespace {

// Every repository a session has open and its recent list; an entry holds a
// few paths and a dozen stamps.
constexpr std::size_t kKeptPlaces = 64;
constexpr std::size_t kKeptPlaceBytes = 256U * 1024U;

struct Entry {
  std::filesystem::path opened;
  RepositoryPlace place;
  StateFingerprint fingerprint;
};

std::size_t path_bytes(const std::filesystem::path& path) {
  return sizeof(path) + path.native().size();
}

// Counted against the memo's byte budget (found by argument lookup).
std::size_t memo_value_bytes(const Entry& entry) {
  std::size_t total = sizeof(entry) + path_bytes(entry.opened) + path_bytes(entry.place.path) +
                      path_bytes(entry.place.git_directory) +
                      path_bytes(entry.place.git_common_directory);
  if (entry.place.worktree_path) total += path_bytes(*entry.place.worktree_path);
  for (const auto& stamp : entry.fingerprint.stamps) total += sizeof(stamp) + stamp.path.size();
  return total;
}

support::BoundedMemo<Entry>& kept_places() {
  static support::BoundedMemo<Entry> kept(kKeptPlaces, kKeptPlaceBytes);
  return kept;
}

std::int64_t nanoseconds_since_epoch(std::chrono::system_clock::time_point time) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

}  // namespace

std::optional<RepositoryPlace> reuse(const std::string& key) {
  auto kept = kept_places().find(key);
  if (!kept || place_fingerprint(kept->opened, kept->place) != kept->fingerprint) return std::nullopt;
  return std::move(kept->place);
}

void keep(const std::string& key, const std::filesystem::path& opened, const RepositoryPlace& place,
          std::chrono::system_clock::time_point read_started) {
  auto fingerprint = place_fingerprint(opened, place);
  const auto settled_before = nanoseconds_since_epoch(read_started - summary_cache::kSettledAge);
  if (fingerprint.newest_modified_ns >= settled_before) return;
  kept_places().keep(key, Entry{opened, place, std::move(fingerprint)});
}

}  // namespace quorvanta::repository::place_cache
