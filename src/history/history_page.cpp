/*
 * Builds one page of the commit history and writes it as JSON. The request opens the repository,
 * settles the roots, checks the cursor against them, collects one commit more than it shows, lays
 * out the graph lanes, gets the line counts and encodes the next cursor. The order matters: the
 * cursor is compared with the finished root list, and the lanes are laid out after the extra
 * commit is dropped. A step that fails ends the request with its error.
 */
#include "history/history_page.hpp"

#include <chrono>

#include <fmt/format.h>

#include "app_diagnostics/app_diagnostics.hpp"
#include "support/clock.hpp"
#include "history/graph_layout.hpp"
#include "history/history_cursor.hpp"
#include "history/history_listing.hpp"
#include "history/tag_roots.hpp"

namespace quorvanta::history {

using repository::RepositoryError;

namespace {

// Logs the time of each phase of a page, so the parts no reader logs on its
// own (opening, the reference listing and roots, labels, layout) show too.
class PagePhases {
 public:
  void ended(std::string_view phase) {
    const auto now = std::chrono::steady_clock::now();
    app_diagnostics::log("history_page_phase",
                         fmt::format("phase={} elapsed_ms={}", phase,
                                     support::clock::whole_millis(now - started_)));
    // Takes the time read before the log call, so the phases join without a gap and the cost of
    // logging counts towards the next one.
    started_ = now;
  }

 private:
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

}  // namespace

std::expected<Json, std::string> write_json(const CommitHistoryPage& page) {
  auto repository = repository::write_json(page.repository);
  if (!repository) return std::unexpected(std::move(repository.error()));
  Json json = Json::object();
  json["contractVersion"] = 1;
  json["generation"] = page.generation;
  json["repository"] = std::move(*repository);
  json["commits"] = page.commits;
  // The key is written on the last page too, as null.
  json["nextCursor"] = page.next_cursor ? Json(*page.next_cursor) : Json(nullptr);
  if (!page.tag_roots.empty()) json["tagRoots"] = page.tag_roots;
  return json;
}

std::expected<CommitHistoryPage, RepositoryError> query_commit_history_with_pinned_branches(
    const HistoryPageRequest& request, WalkCache* walks, WalkOrders* orders) {
  const auto started = std::chrono::steady_clock::now();
  PagePhases phases;
  auto opened = open_history(request.path);
  if (!opened) return std::unexpected(std::move(opened.error()));
  phases.ended("open");
  const auto& repository = opened->summary.path;
  auto listing = history_listing(opened->summary, request.query, request.pinned_branches);
  if (!listing) return std::unexpected(std::move(listing.error()));
  phases.ended("references_and_roots");
  // Kept tags and the roots carried on from the cursor have to be added before cursor_state
  // compares the lists. The next cursor stores this completed list, so a comparison with the plain
  // listing would report a changed history.
  listing->roots = with_roots(std::move(listing->roots),
                              kept_tag_roots(request.query, request.tag_roots, listing->references));
  listing->roots = continued_roots(request.cursor, request.query, std::move(listing->roots), listing->references);
  auto cursor = cursor_state(request.cursor, request.query, listing->roots);
  if (!cursor) return std::unexpected(std::move(cursor.error()));
  const auto size = page_size(request.limit);
  const auto labels = reference_labels(listing->references);
  auto filter = parse_commit_filter(repository, request.query);
  if (!filter) return std::unexpected(std::move(filter.error()));
  phases.ended("cursor_labels_and_filter");

  // The collection holds references to the path, the query and the roots, so none of them may be
  // moved before collect_page has returned. The limit of size + 1 makes a next page visible: for a
  // size of 200, 201 commits mean there is one and 200 mean this is the last.
  const PageCollection collection{repository, request.query, listing->roots, cursor->offset,
                                  size + 1, request.cursor.has_value(), orders};
  auto collected = collect_page(collection, labels, *filter, opened->reads, walks);
  if (!collected) return std::unexpected(std::move(collected.error()));
  auto& commits = collected->commits;
  const bool has_next = commits.size() > size;
  if (has_next) commits.resize(size);
  phases.ended("records");

  // Runs on the trimmed commits, so the lane state stops after the last one shown and the next
  // page lays out the dropped commit as its first. The raw offset serves as the row base, because
  // lane reservations are stored as rows and have to stay comparable across pages.
  assign_graph_layout(commits, cursor->layout, cursor->offset);
  phases.ended("graph_layout");
  // Takes over the reads, which must not be used after this call.
  if (auto counted = count_page_commits(repository, commits, std::move(opened->reads), started,
                                        request.counts_arrived);
      !counted) {
    return std::unexpected(std::move(counted.error()));
  }
  phases.ended("line_counts");

  CommitHistoryPage page;
  page.generation = request.generation;
  // The targets and tag names are taken before the roots are moved into the next cursor.
  for (const auto& root : listing->roots) page.root_targets.push_back(root.target);
  page.tag_roots = tag_root_names(request.query, listing->roots);
  if (has_next) {
    page.next_cursor = encode_cursor(HistoryCursor{.query = request.query,
                                                   .roots = std::move(listing->roots),
                                                   .offset = collected->offset,
                                                   .layout = std::move(cursor->layout)});
  }
  // The local name repository refers into this summary and must not be used from here on.
  page.repository = std::move(opened->summary);
  page.commits = std::move(commits);
  phases.ended("cursor");
  return page;
}

}  // namespace quorvanta::history
