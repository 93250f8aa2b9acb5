/*
 * Reads commit records and line counts, through the library reader where one was opened and
 * through the command line otherwise. A library read that fails is logged and repeated on the
 * command line, so callers see an error only when that fails too. Line counts also pass through a
 * store of kept counts: known ones are filled in, the rest are claimed, counted and kept, and
 * those another page is counting are waited for. The store is used only after keep_line_counts has
 * started the task that finds its digest; otherwise the counts are read directly.
 */
#include "history/history_reads.hpp"

#include <chrono>
#include <future>
#include <string_view>
#include <unordered_map>

#include <fmt/format.h>

#include "app_diagnostics/app_diagnostics.hpp"
#include "history/unindexed_reach.hpp"
#include "read_only_git/decline_reason.hpp"
#include "support/clock.hpp"

namespace quorvanta::history {
namespace {

using Clock = std::chrono::steady_clock;

std::uint64_t millis_since(Clock::time_point start) {
  return support::clock::whole_millis(Clock::now() - start);
}

std::expected<void, repository::RepositoryError> read_commit_stats(
    const std::filesystem::path& repository, std::span<CommitSummary> commits,
    const HistoryReads& reads, const CountedPath& counted_path = {});

// Counts the commits and keeps the counts that the digest covers all of.
std::expected<void, repository::RepositoryError> count_and_keep(
    const std::filesystem::path& repository, std::span<CommitSummary> commits,
    const HistoryReads& reads, const std::string& digest, UnindexedReach& reach) {
  auto counted = read_commit_stats(repository, commits, reads, reach.observer());
  if (!counted) return counted;
  // The reach is filled by the observer while the commits are counted, so it can be asked only
  // after the read has finished.
  for (const auto& commit : commits) {
    if (reach.reaches(commit.id)) continue;
    reads.kept_line_counts()->keep(reads.common_directory(), digest, commit.id,
                                   {commit.additions, commit.deletions});
  }
  return {};
}

// Counts the commits at `indexes` of the page and keeps their counts.
std::expected<void, repository::RepositoryError> count_indexes(
    const std::filesystem::path& repository, std::span<CommitSummary> commits,
    const std::vector<std::size_t>& indexes, const HistoryReads& reads, const std::string& digest,
    UnindexedReach& reach) {
  if (indexes.empty()) return {};
  // The indexes are distinct positions in the page, so an equal number means the whole page, which
  // can be counted in place without copies.
  if (indexes.size() == commits.size()) {
    return count_and_keep(repository, commits, reads, digest, reach);
  }
  // The readers take a contiguous span, so scattered commits are copied together and their counts
  // written back by position. For indexes 2 and 5, subset[0] belongs to commits[2] and subset[1]
  // to commits[5].
  std::vector<CommitSummary> subset;
  subset.reserve(indexes.size());
  for (const auto index : indexes) subset.push_back(commits[index]);
  if (auto counted = count_and_keep(repository, subset, reads, digest, reach); !counted) {
    return counted;
  }
  for (std::size_t position = 0; position < indexes.size(); ++position) {
    commits[indexes[position]].additions = subset[position].additions;
    commits[indexes[position]].deletions = subset[position].deletions;
  }
  return {};
}

// The page's counts go to disk after the answer, all that are kept: the file
// drops its oldest entries first, and a page read again is not old.
void save_page_counts(std::span<const CommitSummary> commits, const HistoryReads& reads,
                      const std::string& digest, const UnindexedReach& reach) {
  std::vector<KeptCount> counts;
  counts.reserve(commits.size());
  for (const auto& commit : commits) {
    if (!reach.reaches(commit.id)) counts.push_back({commit.id, {commit.additions, commit.deletions}});
  }
  reads.kept_line_counts()->save(reads.common_directory(), digest, std::move(counts));
}

}  // namespace

// Gives a usable object in each case: one without a reader sends the reads to the command line. An
// empty opener is treated like an opener that refused, so it is logged and falls back the same
// way.
HistoryReads HistoryReads::open(const std::filesystem::path& repository, bool library_allowed,
                                const library::ReaderOpener& open_reader) {
  if (!library_allowed) return HistoryReads();
  const auto started = Clock::now();
  auto opened = open_reader ? open_reader(repository)
                            : std::unexpected(repository::RepositoryError::refused(
                                  "library history reader is not available"));
  const auto elapsed = millis_since(started);
  HistoryReads reads;
  if (opened) reads.reader_ = std::move(*opened);
  app_diagnostics::log(
      "history_read_backend",
      fmt::format("backend={} elapsed_ms={}{}", reads.reader_ ? "libgit2_candidate" : "cli_fallback",
                  elapsed, opened ? "" : read_only_git::decline_reason(opened.error().detail())));
  return reads;
}

void HistoryReads::keep_line_counts(RepositoryLayout layout, KeptLineCounts& kept) {
  kept_ = &kept;
  // Copied before the layout is moved into the task below.
  common_directory_ = layout.common_directory;
  // The task refers to the store, which therefore has to outlive it. The future is shared because
  // its result is read many times and from const methods, while a plain future gives it once.
  // Dropping the last copy of a future from std::async waits for the task to end.
  count_key_ = std::async(std::launch::async, [layout = std::move(layout), &kept] {
                 auto key = count_key(layout);
                 // The kept counts are loaded before the key is handed out, so whoever receives
                 // the digest can already look them up.
                 if (key) kept.load(layout.common_directory, key->digest);
                 return key;
               }).share();
}

std::optional<std::string> HistoryReads::line_count_digest() const {
  // Without keep_line_counts there is no future, and asking an empty one for its result is
  // undefined. Otherwise get() waits for the task, so the first call may block.
  if (!count_key_.valid()) return std::nullopt;
  const auto& key = count_key_.get();
  if (!key) return std::nullopt;
  return key->digest;
}

std::shared_ptr<const std::vector<std::string>> HistoryReads::line_count_folders() const {
  if (!count_key_.valid()) return nullptr;
  const auto& key = count_key_.get();
  if (!key) return nullptr;
  return key->indexed_folders;
}

std::expected<std::vector<CommitSummary>, repository::RepositoryError> collect_raw_commits(
    const std::filesystem::path& repository, const std::vector<HistoryRoot>& roots,
    std::uint64_t offset, std::uint64_t count, const ReferenceLabelMap& labels,
    const HistoryReads& reads) {
  // Only a successful slice returns from this branch. After a failure the same roots, offset and
  // count go to the command line, so the caller gets the same range.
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
                         fmt::format("backend=cli_fallback order_backend=cli_log elapsed_ms={}{}",
                                     millis_since(started),
                                     read_only_git::decline_reason(slice.error().detail())));
  }
  return collect_cli_raw_commits(repository, roots, offset, count, labels);
}

namespace {

std::expected<void, repository::RepositoryError> read_commit_stats(
    const std::filesystem::path& repository, std::span<CommitSummary> commits,
    const HistoryReads& reads, const CountedPath& counted_path) {
  if (commits.empty()) return {};
  auto* reader = reads.library();
  if (reader == nullptr) return populate_cli_commit_stats(repository, commits, counted_path);

  const auto started = Clock::now();
  auto counted = reader->commit_stats(commits, counted_path);
  app_diagnostics::log(
      "history_stats_read_backend",
      fmt::format("backend={}; scope=non_merge_totals merge_stats_backend=cli elapsed_ms={}{}",
                  counted ? "libgit2" : "cli_fallback", millis_since(started),
                  counted ? "" : read_only_git::decline_reason(counted.error().detail())));
  // The result is matched to the commits by index. A list of another length cannot be matched, so
  // the whole page is counted again on the command line.
  if (!counted || counted->size() != commits.size()) {
    return populate_cli_commit_stats(repository, commits, counted_path);
  }

  // What the library left out, the command line counts, after it: never more
  // Git runs at once than the machine has cores.
  std::vector<CommitSummary> merges;
  for (std::size_t index = 0; index < commits.size(); ++index) {
    if (!(*counted)[index]) merges.push_back(commits[index]);
  }
  if (auto merged = populate_cli_commit_stats(repository, merges, counted_path); !merged) {
    return merged;
  }
  // The keys are views of the ids held in merges, so that list must not change while the map is in
  // use.
  std::unordered_map<std::string_view, LineCounts> merge_totals;
  for (const auto& merge : merges) merge_totals[merge.id] = {merge.additions, merge.deletions};
  for (std::size_t index = 0; index < commits.size(); ++index) {
    LineCounts counts;
    // For commits A, M, B where the library left out M, the entries at 0 and 2 are used directly
    // and M is looked up by its id.
    if (const auto& library_counts = (*counted)[index]) {
      counts = *library_counts;
    } else {
      const auto found = merge_totals.find(commits[index].id);
      if (found == merge_totals.end()) {
        // A commit without totals fails the read, so it cannot pass for one that changes no lines.
        return std::unexpected(repository::RepositoryError::git_failed("Missing merge totals"));
      }
      counts = found->second;
    }
    commits[index].additions = counts.added;
    commits[index].deletions = counts.deleted;
  }
  return {};
}

}  // namespace

std::expected<void, repository::RepositoryError> populate_commit_stats(
    const std::filesystem::path& repository, std::span<CommitSummary> commits,
    const HistoryReads& reads) {
  // A commit's counts change only with what governs them: a page read again
  // under the same attributes counts only what is new.
  const auto digest = reads.line_count_digest();
  // Without a digest or a store nothing can be looked up or kept, so the whole page is counted.
  // Getting the digest may have waited for its task.
  if (!digest || reads.kept_line_counts() == nullptr) return read_commit_stats(repository, commits, reads);
  const auto& kept = *reads.kept_line_counts();
  // Positions in the page, in rising order, of the commits the store has no counts for.
  std::vector<std::size_t> unknown;
  for (std::size_t index = 0; index < commits.size(); ++index) {
    if (const auto counts = kept.find(reads.common_directory(), *digest, commits[index].id)) {
      commits[index].additions = counts->added;
      commits[index].deletions = counts->deleted;
    } else {
      unknown.push_back(index);
    }
  }
  if (unknown.empty()) return {};

  // A count another page is asking Git for now is waited for, not asked again.
  auto& in_flight = reads.kept_line_counts()->in_flight();
  std::vector<std::string> keys;
  keys.reserve(unknown.size());
  for (const auto index : unknown) {
    // The key joins the directory, the digest and the commit, so a page waits only for a count
    // made under the same conditions.
    keys.push_back(KeptLineCounts::count_key(reads.common_directory(), *digest, commits[index].id));
  }
  std::vector<bool> taken;
  auto claim = in_flight.claim(keys, taken);
  std::vector<std::size_t> mine;
  std::vector<std::size_t> others;
  std::vector<std::string> other_keys;
  // Entry i of taken answers for entry i of keys and of unknown. With unknown 1, 3, 4 and taken
  // true, false, true, this page counts 1 and 4 and waits for 3.
  for (std::size_t position = 0; position < unknown.size(); ++position) {
    if (taken[position]) {
      mine.push_back(unknown[position]);
    } else {
      others.push_back(unknown[position]);
      other_keys.push_back(keys[position]);
    }
  }
  // Commits with paths outside the folders the digest covers are counted
  // but not kept.
  UnindexedReach reach(reads.line_count_folders());
  if (auto counted = count_indexes(repository, commits, mine, reads, *digest, reach); !counted) {
    return counted;
  }
  // The claim is given up after the counts are in the store, where the waiting pages look for
  // them, and before this page waits itself. Two pages that each held a claim while waiting for
  // the other would never finish.
  claim.release();
  if (!others.empty()) {
    in_flight.wait_for(other_keys);
    // What the other read kept; what it could not (it failed) is counted here.
    std::vector<std::size_t> left;
    for (const auto index : others) {
      if (const auto counts = kept.find(reads.common_directory(), *digest, commits[index].id)) {
        commits[index].additions = counts->added;
        commits[index].deletions = counts->deleted;
      } else {
        left.push_back(index);
      }
    }
    // Also covers commits the other page counted but did not keep because they reach outside the
    // indexed folders. They are counted without a new claim, so two pages may count the same one
    // here.
    if (auto counted = count_indexes(repository, commits, left, reads, *digest, reach); !counted) {
      return counted;
    }
  }
  // Runs last, when the reach has seen the commits counted in both rounds, so none of those
  // outside the indexed folders is written.
  save_page_counts(commits, reads, *digest, reach);
  return {};
}

}  // namespace quorvanta::history
