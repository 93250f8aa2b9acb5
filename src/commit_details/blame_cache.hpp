#pragma once
// The blame of a patch's removed lines, remembered per repository, old side
// (a full commit id) and path, so that showing the same file patch again (a
// re-selection, a periodic refresh of the working tree) never runs
// `git blame` again.
//
// A blame that is not remembered yet runs on a background thread. The caller
// waits for it at most a short while; past that it is answered with the lines
// known so far and the blame keeps running, and later callers do not wait for
// it again. When such a blame ends, the ready listener hears of it, so the
// interface can ask for the patch again.
//
// Lines Git has no record for (the path is missing in the old side, the file
// is shorter) are remembered as such; a run that could not be made at all
// (Git could not start, it was stopped for making no progress, a signal
// ended it) is not remembered.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "commit_details/line_blame.hpp"
#include "commit_details/patch_lines.hpp"

namespace quorvanta::commit_details::patch {

// How long a file patch waits for a blame that is not remembered.
inline constexpr std::chrono::milliseconds kBlameWait{250};

// A blame that a caller stopped waiting for has ended.
struct BlameReady {
  std::filesystem::path repository;
  std::string revision;  // the old side's full id
  std::string path;
};
using BlameReadyListener = std::function<void(const BlameReady&)>;

// One `git blame` over `first`..`last` of `path` at `revision`, keeping the
// wanted lines; none when the run could not be made.
using BlameRunner = std::function<std::optional<std::vector<LineBlame>>(
    const std::filesystem::path& repository, std::string_view revision, std::string_view path,
    std::uint64_t first, std::uint64_t last, const std::unordered_set<std::uint64_t>& wanted)>;

class RemovedLineBlameCache {
 public:
  // Files remembered at most; the one used longest ago goes first.
  static constexpr std::size_t kDefaultCapacity = 256;

  explicit RemovedLineBlameCache(BlameRunner runner, std::size_t capacity = kDefaultCapacity);

  // The blame of the removed lines of `lines` in `revision` (a full id), in
  // line order; waits at most `wait` for lines not remembered yet.
  std::vector<LineBlame> blame(const std::filesystem::path& repository, const std::string& revision,
                               std::string_view path, const std::vector<PatchLine>& lines,
                               std::chrono::milliseconds wait = kBlameWait);

  void set_ready_listener(BlameReadyListener listener);

  // How long `load_line_blame` waits; kBlameWait unless changed (tests
  // that need the blame in the first answer wait longer).
  void set_wait(std::chrono::milliseconds wait);
  [[nodiscard]] std::chrono::milliseconds wait() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// `git blame --follow --line-porcelain -L <first>,<last> <revision> -- <path>`;
// a non-zero exit answers an empty list; a run that could not be made, was
// stopped for making no progress or was ended by a signal answers none.
std::optional<std::vector<LineBlame>> run_removed_line_blame(
    const std::filesystem::path& repository, std::string_view revision, std::string_view path,
    std::uint64_t first, std::uint64_t last, const std::unordered_set<std::uint64_t>& wanted);

// The cache every file patch of the process uses.
RemovedLineBlameCache& removed_line_blame_cache();

// What file patches attach: the removed lines' blame in the old side (a
// revision such as "HEAD" is resolved to its id first), through the process's
// cache. Empty without a revision, without removed lines, or when the
// revision cannot be resolved.
std::vector<LineBlame> load_line_blame(const std::filesystem::path& repository,
                                       const std::optional<std::string>& revision,
                                       std::string_view path, const std::vector<PatchLine>& lines);

}  // namespace quorvanta::commit_details::patch
