#include "history/history_reads.hpp"

#include <chrono>
#include <future>
#include <string_view>
#include <unordered_map>

#include <fmt/format.h>

#include "app_diagnostics/app_diagnostics.hpp"
#include "support/clock.hpp"

namespace quorvanta::history {
namespace {

using Clock = std::chrono::steady_clock;

std::uint64_t millis_since(Clock::time_point start) {
  return support::clock::whole_millis(Clock::now() - start);
}

}  // namespace

HistoryReads HistoryReads::open(const std::filesystem::path& repository, bool library_allowed,
                                const library::ReaderOpener& open_reader) {
  if (!library_allowed) return HistoryReads();
  const auto started = Clock::now();
  auto opened = open_reader ? open_reader(repository)
                            : std::unexpected(repository::RepositoryError::git_failed(
                                  "library history reader is not available"));
  const auto elapsed = millis_since(started);
  HistoryReads reads;
  if (opened) reads.reader_ = std::move(*opened);
  app_diagnostics::log("history_read_backend",
                       fmt::format("backend={} elapsed_ms={}",
                                   reads.reader_ ? "libgit2_candidate" : "cli_fallback", elapsed));
  return reads;
}

std::expected<std::vector<CommitSummary>, repository::RepositoryError> collect_raw_commits(
    const std::filesystem::path& repository, const std::vector<HistoryRoot>& roots,
    std::uint64_t offset, std::uint64_t count, const ReferenceLabelMap& labels,
    const HistoryReads& reads) {
  if (auto* reader = reads.library()) {
    const auto started = Clock::now();
    auto slice = reader->read_slice(roots, offset, count, labels);
    if (slice) {
      app_diagnostics::log("history_records_read_backend",
                           fmt::format("backend=libgit2 order_backend={} elapsed_ms={}",
                                       slice->order_backend, millis_since(started)));
      return std::move(slice->commits);
    }
    app_diagnostics::log("history_records_read_backend",
                         fmt::format("backend=cli_fallback order_backend=cli_log elapsed_ms={}",
                                     millis_since(started)));
  }
  return collect_cli_raw_commits(repository, roots, offset, count, labels);
}

std::expected<void, repository::RepositoryError> populate_commit_stats(
    const std::filesystem::path& repository, std::span<CommitSummary> commits,
    const HistoryReads& reads) {
  if (commits.empty()) return {};
  auto* reader = reads.library();
  if (reader == nullptr) return populate_cli_commit_stats(repository, commits);

  // The library leaves merges out; the command line counts them meanwhile.
  std::vector<CommitSummary> merges;
  for (const auto& commit : commits) {
    if (commit.parents.size() > 1) merges.push_back(commit);
  }
  auto merge_counts = std::async(std::launch::async, [&repository, &merges] {
    return populate_cli_commit_stats(repository, merges);
  });
  const auto started = Clock::now();
  auto counted = reader->commit_stats(commits);
  app_diagnostics::log(
      "history_stats_read_backend",
      fmt::format("backend={}; scope=non_merge_totals merge_stats_backend=cli elapsed_ms={}",
                  counted ? "libgit2" : "cli_fallback", millis_since(started)));
  if (auto merged = merge_counts.get(); !merged) return merged;
  if (!counted || counted->size() != commits.size()) {
    return populate_cli_commit_stats(repository, commits);
  }

  std::unordered_map<std::string_view, LineCounts> merge_totals;
  for (const auto& merge : merges) merge_totals[merge.id] = {merge.additions, merge.deletions};
  for (std::size_t index = 0; index < commits.size(); ++index) {
    LineCounts counts;
    if (const auto& library_counts = (*counted)[index]) {
      counts = *library_counts;
    } else {
      const auto found = merge_totals.find(commits[index].id);
      if (found == merge_totals.end()) {
        return std::unexpected(repository::RepositoryError::git_failed("Missing merge totals"));
      }
      counts = found->second;
    }
    commits[index].additions = counts.added;
    commits[index].deletions = counts.deleted;
  }
  return {};
}

}  // namespace quorvanta::history
