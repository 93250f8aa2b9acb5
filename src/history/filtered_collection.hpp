#pragma once
// Collecting the commits of the date-ordered walk that pass the commit
// filter, from a raw offset on.
//
// Raw offsets count commits of the unfiltered walk. The walk is read through
// a source: slices read one by one (each a Git run that skips to its offset),
// or one running walk that continues where the last read stopped. Both give
// the same commits; the running walk costs the same at any depth.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <vector>

#include "history/commit_filter.hpp"
#include "history/commit_stream.hpp"
#include "history/commit_summary.hpp"
#include "history/history_reads.hpp"
#include "history/reference_labels.hpp"
#include "repository/repository_error.hpp"

namespace quorvanta::history {

// Consecutive reads of the walk; each read starts where the previous ended.
class RawCommitSource {
 public:
  virtual ~RawCommitSource() = default;
  // At most `count` commits from raw offset `offset` on; fewer only at the end.
  virtual std::expected<std::vector<CommitSummary>, repository::RepositoryError> read(
      std::uint64_t offset, std::uint64_t count) = 0;
};

// Each read is one slice of the read choice (library or command line).
class SliceSource final : public RawCommitSource {
 public:
  SliceSource(const std::filesystem::path& repository, const std::vector<HistoryRoot>& roots,
              const ReferenceLabelMap& labels, const HistoryReads& reads)
      : repository_(repository), roots_(roots), labels_(labels), reads_(reads) {}
  std::expected<std::vector<CommitSummary>, repository::RepositoryError> read(
      std::uint64_t offset, std::uint64_t count) override {
    return collect_raw_commits(repository_, roots_, offset, count, labels_, reads_);
  }

 private:
  const std::filesystem::path& repository_;
  const std::vector<HistoryRoot>& roots_;
  const ReferenceLabelMap& labels_;
  const HistoryReads& reads_;
};

// Reads continue one running walk.
class StreamSource final : public RawCommitSource {
 public:
  StreamSource(CommitStream& stream, const ReferenceLabelMap& labels)
      : stream_(stream), labels_(labels) {}
  std::expected<std::vector<CommitSummary>, repository::RepositoryError> read(
      std::uint64_t offset, std::uint64_t count) override {
    return stream_.read(offset, count, labels_);
  }

 private:
  CommitStream& stream_;
  const ReferenceLabelMap& labels_;
};

// Reads continue one running walk, started where the first read starts;
// what lies before a read is let go.
class RunningWalkSource final : public RawCommitSource {
 public:
  RunningWalkSource(const std::filesystem::path& repository, const std::vector<HistoryRoot>& roots,
                    const ReferenceLabelMap& labels)
      : repository_(repository), roots_(roots), labels_(labels) {}
  std::expected<std::vector<CommitSummary>, repository::RepositoryError> read(
      std::uint64_t offset, std::uint64_t count) override;
  // The walk, to be kept for the page after; null when nothing was read.
  std::unique_ptr<CommitStream> take() { return std::move(stream_); }

 private:
  const std::filesystem::path& repository_;
  const std::vector<HistoryRoot>& roots_;
  const ReferenceLabelMap& labels_;
  std::unique_ptr<CommitStream> stream_;
};

struct FilteredCommits {
  std::vector<CommitSummary> commits;
  // Where the next collection continues: for a full collection the raw
  // position of its last commit, otherwise the end of the walk.
  std::uint64_t offset = 0;
};

// At most `limit` commits that pass the filter, from raw offset `start` on.
// Without roots nothing is read.
std::expected<FilteredCommits, repository::RepositoryError> collect_commits_filtered(
    RawCommitSource& source, bool has_roots, std::uint64_t start, std::uint64_t limit,
    const CommitFilter& filter);

// The same, reading slices through the read choice.
std::expected<FilteredCommits, repository::RepositoryError> collect_commits_filtered(
    const std::filesystem::path& repository, const std::vector<HistoryRoot>& roots,
    std::uint64_t start, std::uint64_t limit, const ReferenceLabelMap& labels,
    const CommitFilter& filter, const HistoryReads& reads);

}  // namespace quorvanta::history
