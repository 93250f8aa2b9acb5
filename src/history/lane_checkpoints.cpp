#include "history/lane_checkpoints.hpp"

#include <algorithm>

namespace quorvanta::history {
namespace {

std::size_t text_bytes(const std::string& text) { return sizeof(std::string) + text.capacity(); }

std::size_t key_bytes(const LaneCheckpointKey& key) {
  std::size_t bytes = sizeof(LaneCheckpointKey) + text_bytes(key.repository) + text_bytes(key.query) +
                      text_bytes(key.branch_labels);
  for (const auto& root : key.roots) bytes += text_bytes(root.full_name) + text_bytes(root.target);
  return bytes;
}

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
      entry += label.kind == ReferenceKind::Branch ? 'b' : 'r';
      entry += label.name;
      entry += '\0';
      entries.push_back(std::move(entry));
    }
  }
  std::ranges::sort(entries);
  std::string joined;
  for (const auto& entry : entries) joined += entry;
  return LaneCheckpointKey{std::move(repository), std::move(query), std::move(roots), std::move(joined)};
}

std::optional<LaneCheckpoint> LaneCheckpoints::nearest(const LaneCheckpointKey& key,
                                                       std::uint64_t offset) {
  std::lock_guard lock(mutex_);
  const auto walk = std::ranges::find_if(walks_, [&](const Walk& kept) { return kept.key == key; });
  if (walk == walks_.end()) return std::nullopt;
  walks_.splice(walks_.begin(), walks_, walk);
  auto after = walk->checkpoints.upper_bound(offset);
  if (after == walk->checkpoints.begin()) return std::nullopt;
  return std::prev(after)->second;
}

void LaneCheckpoints::keep(const LaneCheckpointKey& key, LaneCheckpoint checkpoint) {
  std::lock_guard lock(mutex_);
  auto walk = std::ranges::find_if(walks_, [&](const Walk& kept) { return kept.key == key; });
  if (walk == walks_.end()) {
    walks_.push_front(Walk{key, {}, key_bytes(key)});
    bytes_ += walks_.front().bytes;
    walk = walks_.begin();
  } else {
    walks_.splice(walks_.begin(), walks_, walk);
  }
  const auto size = checkpoint_bytes(checkpoint);
  const auto offset = checkpoint.raw_offset;
  auto [place, added] = walk->checkpoints.try_emplace(offset, std::move(checkpoint));
  if (added) {
    walk->bytes += size;
    bytes_ += size;
  }
  trim();
}

void LaneCheckpoints::trim() {
  while (bytes_ > byte_limit_ && !walks_.empty()) {
    auto& oldest = walks_.back();
    if (walks_.size() > 1 || oldest.checkpoints.empty()) {
      bytes_ -= oldest.bytes;
      walks_.pop_back();
      continue;
    }
    // One walk alone over the limit: its deepest checkpoints go first.
    auto deepest = std::prev(oldest.checkpoints.end());
    const auto size = checkpoint_bytes(deepest->second);
    oldest.checkpoints.erase(deepest);
    oldest.bytes -= size;
    bytes_ -= size;
  }
}

std::size_t LaneCheckpoints::bytes() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

LaneCheckpoints& shared_lane_checkpoints() {
  static LaneCheckpoints checkpoints;
  return checkpoints;
}

}  // namespace quorvanta::history
