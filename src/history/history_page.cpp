#include "history/history_page.hpp"

#include "history/graph_layout.hpp"
#include "history/history_cursor.hpp"
#include "history/history_listing.hpp"

namespace quorvanta::history {

using repository::RepositoryError;

std::expected<Json, std::string> write_json(const CommitHistoryPage& page) {
  auto repository = repository::write_json(page.repository);
  if (!repository) return std::unexpected(std::move(repository.error()));
  Json json = Json::object();
  json["contractVersion"] = 1;
  json["generation"] = page.generation;
  json["repository"] = std::move(*repository);
  json["commits"] = page.commits;
  json["nextCursor"] = page.next_cursor ? Json(*page.next_cursor) : Json(nullptr);
  return json;
}

std::expected<CommitHistoryPage, RepositoryError> query_commit_history_with_pinned_branches(
    const HistoryPageRequest& request, WalkCache* walks) {
  auto opened = open_history(request.path);
  if (!opened) return std::unexpected(std::move(opened.error()));
  const auto& repository = opened->summary.path;
  auto listing = history_listing(opened->summary, request.query, request.pinned_branches);
  if (!listing) return std::unexpected(std::move(listing.error()));
  auto cursor = cursor_state(request.cursor, request.query, listing->roots);
  if (!cursor) return std::unexpected(std::move(cursor.error()));
  const auto size = page_size(request.limit);
  const auto labels = reference_labels(listing->references);
  auto filter = parse_commit_filter(repository, request.query);
  if (!filter) return std::unexpected(std::move(filter.error()));

  const PageCollection collection{repository, request.query, listing->roots, cursor->offset,
                                  size + 1, request.cursor.has_value()};
  auto collected = collect_page(collection, labels, *filter, opened->reads, walks);
  if (!collected) return std::unexpected(std::move(collected.error()));
  auto& commits = collected->commits;
  const bool has_next = commits.size() > size;
  if (has_next) commits.resize(size);

  assign_graph_layout(commits, cursor->layout, cursor->offset);
  if (auto counted = populate_commit_stats(repository, commits, opened->reads); !counted) {
    return std::unexpected(std::move(counted.error()));
  }

  CommitHistoryPage page;
  page.generation = request.generation;
  for (const auto& root : listing->roots) page.root_targets.push_back(root.target);
  if (has_next) {
    page.next_cursor = encode_cursor(HistoryCursor{.query = request.query,
                                                   .roots = std::move(listing->roots),
                                                   .offset = collected->offset,
                                                   .layout = std::move(cursor->layout)});
  }
  page.repository = std::move(opened->summary);
  page.commits = std::move(commits);
  return page;
}

}  // namespace quorvanta::history
