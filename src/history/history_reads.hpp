#pragma once
// The read choice of one history request: the library history reader when
// it may be used and could be opened, otherwise the Git command line.
//
// The library reader itself lives with its own module; this side sees it
// through `library::Reader`, and the request passes the module's opener in.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "history/cli_commits.hpp"
#include "history/commit_summary.hpp"
#include "history/count_attributes.hpp"
#include "history/kept_line_counts.hpp"
#include "history/reference_labels.hpp"
#include "repository/repository_error.hpp"

namespace quorvanta::history {

namespace library {

// What a request asks of the library history reader. Either answer may fail;
// the request then reads through the command line.
class Reader {
 public:
  virtual ~Reader() = default;

  struct Slice {
    std::vector<CommitSummary> commits;
    std::string order_backend;  // the ordering source the reader used
  };
  // The slice of the date-ordered walk, as collect_cli_raw_commits gives it.
  virtual std::expected<Slice, repository::RepositoryError> read_slice(
      const std::vector<HistoryRoot>& roots, std::uint64_t offset, std::uint64_t count,
      const ReferenceLabelMap& labels) = 0;
  // One entry per commit: its counts, or none for a commit the reader does
  // not count (merges). The paths each counted commit's counts hold go to
  // `counted_path`.
  virtual std::expected<std::vector<std::optional<LineCounts>>, repository::RepositoryError>
  commit_stats(std::span<const CommitSummary> commits, const CountedPath& counted_path = {}) = 0;
};

using ReaderOpener = std::function<std::expected<std::unique_ptr<Reader>, repository::RepositoryError>(
    const std::filesystem::path& repository)>;

}  // namespace library

class HistoryReads {
 public:
  // Command-line reads only.
  HistoryReads() = default;
  explicit HistoryReads(std::unique_ptr<library::Reader> reader) : reader_(std::move(reader)) {}

  // With `library_allowed` (the read backend is "libgit2"), opens the library
  // reader and records "history_read_backend" with "libgit2_candidate" or,
  // when it cannot be opened, "cli_fallback". Never fails.
  static HistoryReads open(const std::filesystem::path& repository, bool library_allowed,
                           const library::ReaderOpener& open_reader);

  // The library reader, or null for command-line reads.
  [[nodiscard]] library::Reader* library() const { return reader_.get(); }

  // Lets this request use and add to the kept line counts of the
  // repository. What governs the counts (count_attributes.hpp) is read
  // from now on, beside the request's other reads, and then the counts
  // kept on disk under it, once per process.
  void keep_line_counts(RepositoryLayout layout,
                        KeptLineCounts& kept = KeptLineCounts::process_wide());

  // The digest the kept counts of this request are filed under; none when
  // the request keeps no counts or the digest could not be read.
  [[nodiscard]] std::optional<std::string> line_count_digest() const;
  // The folders the digest covers (CountKey); null when it covers every
  // folder Git reads attributes in, or there is no digest.
  [[nodiscard]] std::shared_ptr<const std::vector<std::string>> line_count_folders() const;

  // The kept counts of this request and the repository they are filed
  // under; null when the request keeps none.
  [[nodiscard]] KeptLineCounts* kept_line_counts() const { return kept_; }
  [[nodiscard]] const std::filesystem::path& common_directory() const { return common_directory_; }

 private:
  std::unique_ptr<library::Reader> reader_;
  KeptLineCounts* kept_ = nullptr;
  std::filesystem::path common_directory_;
  std::shared_future<std::expected<CountKey, repository::RepositoryError>> count_key_;
};

// A slice of the walk, from the library reader when it has one and it
// succeeds, otherwise from the command line.
std::expected<std::vector<CommitSummary>, repository::RepositoryError> collect_raw_commits(
    const std::filesystem::path& repository, const std::vector<HistoryRoot>& roots,
    std::uint64_t offset, std::uint64_t count, const ReferenceLabelMap& labels,
    const HistoryReads& reads);

// Line counts of every commit: the library's where it gives them, the
// command line's for the rest (merges) or for all when the library fails.
// A request that keeps line counts reads only the commits not yet counted
// under the same attributes.
std::expected<void, repository::RepositoryError> populate_commit_stats(
    const std::filesystem::path& repository, std::span<CommitSummary> commits,
    const HistoryReads& reads);

}  // namespace quorvanta::history
