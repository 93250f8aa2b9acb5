/*
 * Prepares what a history request reads from and gathers the commits of one page. A request first
 * opens the repository with its read choice, then turns the query into matched references and
 * roots, and then collects. Collection picks among three sources: a kept order read by id,
 * independent slices, or a command-line walk. Such a walk travels from page to page through the
 * cache: it is taken out, read further, trimmed and put back while more commits may follow.
 */
#include "history/history_listing.hpp"

#include <algorithm>

#include "git_read_backend/git_read_backend.hpp"
#include "history/history_roots.hpp"
#include "history/library_opener.hpp"
#include "repository/inspection.hpp"
#include "support/utf8.hpp"

namespace quorvanta::history {

using repository::RepositoryError;

std::uint64_t page_size(std::optional<std::uint64_t> limit) {
  if (!limit) return kDefaultPageSize;
  // With a size of 0 a page would show no commits and could still announce a next page, so the
  // listing would not advance.
  if (*limit == 0) return 1;
  return std::min(*limit, kMaxPageSize);
}

std::expected<OpenedHistory, RepositoryError> open_history(const std::filesystem::path& path) {
  const bool library_allowed = git_read_backend::status().uses_library();
  auto summary = repository::open_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  // A reader that does not open is no error here: the reads then go to the command line.
  auto reads = HistoryReads::open(summary->path, library_allowed, library::default_reader_opener());
  reads.keep_line_counts(RepositoryLayout{summary->path, summary->git_directory,
                                          summary->git_common_directory, summary->worktree_path});
  // The summary is moved only now, because the layout above still copies its paths.
  return OpenedHistory{std::move(*summary), std::move(reads)};
}

std::expected<HistoryListing, RepositoryError> history_listing(
    const repository::RepositorySummary& repository, const std::string& query,
    const std::vector<std::string>& pinned_branches) {
  auto matched = references::query_repository_references_for_repository(repository, query);
  if (!matched) return std::unexpected(std::move(matched.error()));
  auto roots = history_roots(repository.path, query, matched->references, pinned_branches,
                             head_commit(repository.head));
  if (!roots) return std::unexpected(std::move(roots.error()));
  return HistoryListing{std::move(matched->references), std::move(*roots)};
}

std::expected<FilteredCommits, RepositoryError> collect_page(const PageCollection& page,
                                                             const ReferenceLabelMap& labels,
                                                             const CommitFilter& filter,
                                                             const HistoryReads& reads,
                                                             WalkCache* walks) {
  if (page.roots.empty()) return FilteredCommits{{}, page.start};
  // The library answers a plain first page in one slice. Later pages and
  // filtered ones continue a kept command-line walk: a library slice at depth
  // would order the whole history again for every page.
  const bool library_page = reads.library() != nullptr && filter.empty() && !page.continuing;
  if (page.orders != nullptr && page.continuing && filter.empty()) {
    const WalkOrderKey key{support::utf8::path_text(page.repository), page.roots};
    // A start at or beyond the end of the kept order is left to the sources below, and so is a
    // read by id that fails.
    if (const auto order = page.orders->find(key); order && page.start < order->size()) {
      auto records = read_order_records(page.repository, *order, page.start, page.limit, labels);
      if (records) {
        const auto read = static_cast<std::uint64_t>(records->size());
        // The caller asks for one commit more than it shows, and the next page has to start at
        // that extra one. With a limit of 201, reading 201 records advances by 200, while reading
        // 50 advances by 50. The test for 0 keeps the unsigned subtraction from wrapping.
        const auto advance = page.limit == 0 ? 0 : std::min(read, page.limit - 1);
        return FilteredCommits{std::move(*records), page.start + advance};
      }
    }
  }
  if (walks == nullptr || library_page) {
    return collect_commits_filtered(page.repository, page.roots, page.start, page.limit, labels,
                                    filter, reads);
  }

  // The query is part of the key, so walks for different filters over the same roots are kept
  // apart.
  WalkKey key{support::utf8::path_text(page.repository), page.query, page.roots};
  std::unique_ptr<CommitStream> stream;
  // Only a continuing page looks for a kept walk. When the cache has none to give, a new walk
  // starts at the page start.
  if (page.continuing) stream = walks->take(key, page.start);
  if (!stream) {
    auto started = CommitStream::start(page.repository, page.roots, page.start);
    if (!started) return std::unexpected(std::move(started.error()));
    stream = std::move(*started);
  }
  StreamSource source(*stream, labels);
  auto collected = collect_commits_filtered(source, true, page.start, page.limit, filter);
  // A failed collection has returned by now, so its walk is dropped and does not go back to the
  // cache.
  if (!collected) return collected;
  // The records from the page start on stay, so the same page can be asked
  // for again; the walk is worth keeping only when a next page exists.
  stream->release_before(page.start);
  // Fewer commits than the limit means that the walk has run out.
  if (collected->commits.size() >= page.limit) walks->keep(std::move(key), std::move(stream));
  return collected;
}

}  // namespace quorvanta::history
