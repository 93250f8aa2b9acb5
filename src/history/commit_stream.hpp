#pragma once
// One date-ordered walk of the history roots, read from a single running
// `git log` as far as it is needed.
//
// A slice read through `--skip` makes Git walk past every earlier commit
// again; a stream instead keeps the Git process waiting on its output pipe and
// continues where the last read stopped. The records read so far are kept
// from a chosen offset on, so a slice that starts at any kept offset or at
// the point the walk has reached can be answered without Git walking again.
// Records are kept as Git wrote them and parsed for each read, with the
// caller's label map, so they come out exactly as a slice read gives them.
//
// The bound of the program's own Git runs holds each wait for output, not
// the walk's life: a kept walk waits on its pipe between pages for as long
// as the user reads, and only a Git that does not answer a read in time is
// stopped (and its repository paused, as for any other own run).

#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "history/commit_summary.hpp"
#include "history/reference_labels.hpp"
#include "repository/repository_error.hpp"
#include "support/process.hpp"

namespace quorvanta::history {

class CommitStream {
 public:
  // Records kept beyond this many bytes are let go from the oldest on, down
  // to the start of the read in progress.
  static constexpr std::size_t kKeptBytesLimit = 32u << 20;

  // Starts the walk of the roots (by full name, in order) at raw offset
  // `start`. The roots must not be empty.
  static std::expected<std::unique_ptr<CommitStream>, repository::RepositoryError> start(
      const std::filesystem::path& repository, const std::vector<HistoryRoot>& roots,
      std::uint64_t start);

  // Made by start() only.
  class StartKey {
    friend class CommitStream;
    StartKey() = default;
  };
  CommitStream(StartKey, support::ChildProcess child, std::uint64_t start,
               std::filesystem::path repository);

  CommitStream(const CommitStream&) = delete;
  CommitStream& operator=(const CommitStream&) = delete;
  ~CommitStream();

  // The raw offset of the first kept record, and the one after the last record read.
  [[nodiscard]] std::uint64_t first_kept_offset() const { return first_kept_; }
  [[nodiscard]] std::uint64_t reached_offset() const { return first_kept_ + kept_.size(); }
  // Whether a read may start at `offset`.
  [[nodiscard]] bool serves(std::uint64_t offset) const {
    return offset >= first_kept_ && offset <= reached_offset();
  }
  [[nodiscard]] std::size_t kept_bytes() const { return kept_bytes_; }

  // At most `count` commits from raw offset `offset` on (which `serves`);
  // fewer only at the end of the walk. Git's failure is reported once the
  // walk ends.
  std::expected<std::vector<CommitSummary>, repository::RepositoryError> read(
      std::uint64_t offset, std::uint64_t count, const ReferenceLabelMap& labels);

  // Lets go of the records before `offset`.
  void release_before(std::uint64_t offset);

 private:
  // Reads output until `wanted` records are kept past `offset` or the walk ends.
  std::expected<void, repository::RepositoryError> fill(std::uint64_t offset, std::uint64_t wanted);
  std::expected<void, repository::RepositoryError> finish();
  // The failure of a walk its no-progress rule stopped.
  repository::RepositoryError stuck();
  void take_records();

  support::ChildProcess child_;
  std::filesystem::path repository_;
  support::UniqueFd stdout_;
  support::UniqueFd stderr_;
  std::string pending_;        // output not yet making up a whole record
  std::size_t pending_scanned_ = 0;
  std::size_t pending_fields_ = 0;
  std::string errors_;         // Git's standard error so far
  bool ended_ = false;
  std::optional<repository::RepositoryError> failure_;  // how the walk ended, when it failed
  std::uint64_t first_kept_;
  std::deque<std::string> kept_;
  std::size_t kept_bytes_ = 0;
};

}  // namespace quorvanta::history
