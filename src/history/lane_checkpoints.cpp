/*
 * Remembers lane states by walk and depth within a byte budget. keep() files a checkpoint under
 * its walk and then trims; nearest() returns the deepest one not past an offset. Both look the
 * walk up through `use` under one mutex. The budget rests on size estimates, so whatever is added
 * for a checkpoint must be the amount taken off when it goes.
 */
#include "history/lane_checkpoints.hpp"

#include <algorithm>

namespace quorvanta::history {
namespace {

// Counts the capacity on top of the object, so a short string stored inside the object is counted
// somewhat too high rather than too low.
std::size_t text_bytes(const std::string& text) { return sizeof(std::string) + text.capacity(); }

std::size_t key_bytes(const LaneCheckpointKey& key) {
  std::size_t bytes = sizeof(LaneCheckpointKey) + text_bytes(key.repository) + text_bytes(key.query) +
                      text_bytes(key.branch_labels);
  for (const auto& root : key.roots) bytes += text_bytes(root.full_name) + text_bytes(root.target);
  return bytes;
}

// keep() adds this figure and trim() subtracts it, so it must depend on nothing that changes while
// the checkpoint is stored.
std::size_t checkpoint_bytes(const LaneCheckpoint& checkpoint) {
  // The map node and the three lists.
  std::size_t bytes = sizeof(LaneCheckpoint) + 64;
  for (const auto& lane : checkpoint.state.lanes) bytes += text_bytes(lane);
  for (const auto& label : checkpoint.state.lane_branch_labels) bytes += text_bytes(label);
  bytes += checkpoint.state.lane_branch_reusable_at.capacity() * sizeof(std::uint64_t);
  return bytes;
}

}  // namespace

LaneCheckpointKey lane_checkpoint_key(std::string repository, std::string query,
                                      std::vector<HistoryRoot> roots,
                                      const ReferenceLabelMap& labels) {
  std::vector<std::string> entries;
  for (const auto& [commit, list] : labels) {
    for (const auto& label : list) {
      if (label.kind != ReferenceKind::Branch && label.kind != ReferenceKind::Remote) continue;
      std::string entry = commit;
      entry += '\0';
      // The letter tells a local branch from a remote one of the same name on the same commit.
      entry += label.kind == ReferenceKind::Branch ? 'b' : 'r';
      entry += label.name;
      entry += '\0';
      entries.push_back(std::move(entry));
    }
  }
  // Sorting makes equal label sets give equal text, whatever order the map and its lists yield
  // them in.
  std::ranges::sort(entries);
  std::string joined;
  for (const auto& entry : entries) joined += entry;
  return LaneCheckpointKey{std::move(repository), std::move(query), std::move(roots), std::move(joined)};
}

std::optional<LaneCheckpoint> LaneCheckpoints::nearest(const LaneCheckpointKey& key,
                                                       std::uint64_t offset) {
  std::lock_guard lock(mutex_);
  auto* walk = walks_.use([&](const Walk& kept) { return kept.key == key; });
  if (walk == nullptr) return std::nullopt;
  // With depths 10000 and 20000 kept, offset 25000 or 20000 gives 20000, and offset 5000 gives
  // nothing, as the first depth past it is already the first one kept.
  auto after = walk->checkpoints.upper_bound(offset);
  if (after == walk->checkpoints.begin()) return std::nullopt;
  return std::prev(after)->second;
}

void LaneCheckpoints::keep(const LaneCheckpointKey& key, LaneCheckpoint checkpoint) {
  std::lock_guard lock(mutex_);
  auto* walk = walks_.use([&](const Walk& kept) { return kept.key == key; });
  if (walk == nullptr) walk = &walks_.add(Walk{key, {}, key_bytes(key)});
  // Size and depth are read before the checkpoint is moved into the map.
  const auto size = checkpoint_bytes(checkpoint);
  const auto offset = checkpoint.raw_offset;
  // A depth already kept stays as it is, and the bytes grow only for a new entry.
  if (walk->checkpoints.try_emplace(offset, std::move(checkpoint)).second) {
    walks_.resize(*walk, walk->bytes + size);
  }
  // Comes last, since trimming may drop the very walk that `walk` points to.
  trim();
}

void LaneCheckpoints::trim() {
  walks_.drop_oldest(1);
  // One walk alone over the limit: its deepest checkpoints go first.
  auto* alone = walks_.oldest();
  while (walks_.over_limit() && alone != nullptr && !alone->checkpoints.empty()) {
    auto deepest = std::prev(alone->checkpoints.end());
    // The size comes off before the erase, because it is worked out from the entry about to go.
    walks_.resize(*alone, alone->bytes - checkpoint_bytes(deepest->second));
    alone->checkpoints.erase(deepest);
  }
  walks_.drop_oldest();
}

std::size_t LaneCheckpoints::bytes() const {
  std::lock_guard lock(mutex_);
  return walks_.bytes();
}

LaneCheckpoints& shared_lane_checkpoints() {
  static LaneCheckpoints checkpoints;
  return checkpoints;
}

}  // namespace quorvanta::history
