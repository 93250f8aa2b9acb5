#pragma once
// The commit composer's unfinished messages, kept by the process that watches
// the window process (app/window_supervisor.hpp) for as long as the
// application runs, so a window process started again after a crash finds
// them. They only ever live in memory. The page hands over one snapshot (its
// own text) at a time; each travels as a 4-byte big-endian length and the
// text, and only a whole one counts.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "support/unique_fd.hpp"

namespace quorvanta::app_events {

// A snapshot larger than this is not kept.
inline constexpr std::size_t kMaxDraftSnapshotBytes = std::size_t{1} << 20;

// The frame `snapshot` travels in; an error when it is too large.
[[nodiscard]] std::expected<std::string, std::string> draft_snapshot_frame(std::string_view snapshot);

// Collects the frames read from the window process; keeps the last whole one.
class DraftSnapshotReader {
 public:
  void feed(std::string_view bytes);
  [[nodiscard]] const std::optional<std::string>& latest() const { return latest_; }

 private:
  std::string pending_;
  std::optional<std::string> latest_;
};

// The window process's end: the snapshot it was started with, and the
// connection its newer snapshots go to.
class KeptDrafts {
 public:
  KeptDrafts(std::optional<std::string> kept, support::UniqueFd to_watcher)
      : kept_(std::move(kept)), to_watcher_(std::move(to_watcher)) {}

  // The snapshot kept before this window process started, if any.
  [[nodiscard]] std::optional<std::string> kept() const;
  // Hands `snapshot` to the watching process.
  std::expected<void, std::string> keep(std::string_view snapshot);

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> kept_;
  support::UniqueFd to_watcher_;
};

}  // namespace quorvanta::app_events
