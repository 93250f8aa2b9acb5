/*
 * Gathers commits from a raw walk offset on and reports the raw offset at which the next
 * collection starts. Without a filter one read is enough; with one, batches are read and tested
 * until enough commits pass or a short batch shows the end of the walk.
 */
#include "history/filtered_collection.hpp"

#include <algorithm>

namespace quorvanta::history {

std::expected<std::vector<CommitSummary>, repository::RepositoryError> RunningWalkSource::read(
    std::uint64_t offset, std::uint64_t count) {
  if (!stream_) {
    auto started = CommitStream::start(repository_, roots_, offset);
    if (!started) return std::unexpected(std::move(started.error()));
    stream_ = std::move(*started);
  }
  stream_->release_before(offset);
  return stream_->read(offset, count, labels_);
}

std::expected<FilteredCommits, repository::RepositoryError> collect_commits_filtered(
    RawCommitSource& source, bool has_roots, std::uint64_t start, std::uint64_t limit,
    const CommitFilter& filter) {
  if (!has_roots) return FilteredCommits{{}, start};
  if (filter.empty()) {
    auto commits = source.read(start, limit);
    if (!commits) return std::unexpected(std::move(commits.error()));
    const auto read = static_cast<std::uint64_t>(commits->size());
    // A full read stops on its last commit, not after it: from 100 with limit 51, 51 commits give
    // 150, while 20 give 120, the end.
    const auto advance = limit == 0 ? 0 : std::min(read, limit - 1);
    return FilteredCommits{std::move(*commits), start + advance};
  }

  // A limit of 10 reads 100 at a time, one of 51 reads 204.
  const auto batch_size = std::max<std::uint64_t>(4 * limit, 100);
  FilteredCommits result;
  std::uint64_t examined = 0;
  for (;;) {
    auto batch = source.read(start + examined, batch_size);
    if (!batch) return std::unexpected(std::move(batch.error()));
    for (auto& commit : *batch) {
      if (filter.matches(commit)) {
        result.commits.push_back(std::move(commit));
        if (result.commits.size() >= limit) {
          // The matching commit is not counted in examined yet, so the offset names that commit
          // and the next collection begins with it again.
          result.offset = start + examined;
          return result;
        }
      }
      ++examined;
    }
    if (batch->size() < batch_size) {
      result.offset = start + examined;
      return result;
    }
  }
}

std::expected<FilteredCommits, repository::RepositoryError> collect_commits_filtered(
    const std::filesystem::path& repository, const std::vector<HistoryRoot>& roots,
    std::uint64_t start, std::uint64_t limit, const ReferenceLabelMap& labels,
    const CommitFilter& filter, const HistoryReads& reads) {
  SliceSource source(repository, roots, labels, reads);
  return collect_commits_filtered(source, !roots.empty(), start, limit, filter);
}

}  // namespace quorvanta::history
