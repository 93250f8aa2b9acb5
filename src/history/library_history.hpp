#pragma once
// History pages read in this process through libgit2: the commit records of
// a slice and the line counts of its commits.
//
// The reader writes each commit as the same NUL-separated record `git log`
// prints for the command-line reader and parses it with the same parser, so
// both backends build identical rows. It refuses, with a reason, every
// repository, configuration and commit it cannot read exactly as Git does;
// the request then reads through the command line.

#include <expected>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "git_library/git_library.hpp"
#include "history/history_reads.hpp"

namespace quorvanta::history::library {

class LibraryReader final : public Reader {
 public:
  // Checks the environment, the configuration (commit encodings, mailmap,
  // notes, signatures, worktree configuration), the object format and
  // shallow, grafted or replaced history.
  static std::expected<std::unique_ptr<LibraryReader>, repository::RepositoryError> open(
      const std::filesystem::path& repository);

  // A first-parent walk inside the library when every root names one commit
  // and no merge lies within the slice ("libgit2_linear"); otherwise the ids
  // come from `git rev-list --date-order` ("git_date_order").
  std::expected<Slice, repository::RepositoryError> read_slice(
      const std::vector<HistoryRoot>& roots, std::uint64_t offset, std::uint64_t count,
      const ReferenceLabelMap& labels) override;

  // Added and deleted lines against the first parent, merges included,
  // counted by a few workers side by side (library_line_counts.hpp).
  std::expected<std::vector<std::optional<LineCounts>>, repository::RepositoryError> commit_stats(
      std::span<const CommitSummary> commits, const CountedPath& counted_path = {}) override;

  // The ids of `rev-list` output: one 40-digit id per line.
  static std::expected<std::vector<git_oid>, repository::RepositoryError> ordered_ids(
      std::string_view output);

 private:
  LibraryReader(std::filesystem::path path, git_library::Repository repository)
      : path_(std::move(path)), repository_(std::move(repository)) {}

  std::filesystem::path path_;
  git_library::Repository repository_;
};

// The opener a history request hands to HistoryReads::open.
std::expected<std::unique_ptr<Reader>, repository::RepositoryError> open_reader(
    const std::filesystem::path& repository);

repository::RepositoryError error(std::string reason);
repository::RepositoryError error(int library_code);

}  // namespace quorvanta::history::library
