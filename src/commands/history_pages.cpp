// Commands of the history view that read commits: history pages, the page
// around a chosen commit, and commit search.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "commands/areas.hpp"
#include "commands/frame.hpp"
#include "commands/registry.hpp"
#include "commit_graph/upkeep.hpp"
#include "history/anchored_history.hpp"
#include "history/commit_search.hpp"
#include "history/history_page.hpp"
#include "support/memory_release.hpp"
#include "support/utf8.hpp"

namespace quorvanta::commands {
namespace {

using Texts = std::vector<std::string>;

// The page as JSON, or the failure's text.
template <typename Payload>
std::expected<Json, std::string> payload_json(
    std::expected<Payload, repository::RepositoryError> payload) {
  if (!payload) return std::unexpected(payload.error().message());
  return quorvanta::history::write_json(*payload);
}

// A page shows where the commit-graph should be brought up to date.
void keep_commit_graph(app_events::AppHandle& app, const quorvanta::history::CommitHistoryPage& page) {
  // Without an application state (a bare dispatcher) there is no window to keep fast.
  if (app.state() == nullptr) return;
  commit_graph::shared_upkeep().consider(
      {page.repository.path, page.repository.git_common_directory}, page.root_targets,
      [&app](const std::filesystem::path& repository) {
        app.events().emit(commit_graph::kUpdatedEvent, Json(support::utf8::path_text(repository)));
      });
}

// With `follow`, a page's line counts still being read when its records are
// ready follow it as the "repository-line-counts-ready" event.
quorvanta::history::CountsArrived counts_event(app_events::AppHandle& app, bool follow) {
  if (!follow) return {};
  return [&app](const std::filesystem::path& repository,
                std::vector<quorvanta::history::CommitLineCounts> counts) {
    Json payload = Json::object();
    payload["path"] = support::utf8::path_text(repository);
    payload["counts"] = std::move(counts);
    app.events().emit(quorvanta::history::kLineCountsReadyEvent, payload);
  };
}

}  // namespace

void register_history_page_commands(CommandRegistry& registry) {
  registry.add(
      "query_commit_history",
      [](app_events::AppHandle& app, std::string path, std::string query,
         std::optional<std::string> cursor, std::optional<std::uint64_t> limit,
         std::uint64_t generation, Texts pinned_branches, std::optional<Texts> tag_roots,
         std::optional<bool> counts_follow) -> Answer {
        return run_blocking([&] {
          auto page = quorvanta::history::query_commit_history_with_pinned_branches(
              {std::move(path), std::move(query), std::move(cursor), limit, generation,
               std::move(pinned_branches), tag_roots.value_or(Texts{}),
               counts_event(app, counts_follow.value_or(false))},
              &quorvanta::history::shared_walk_cache(), &quorvanta::history::shared_walk_orders());
          if (page) keep_commit_graph(app, *page);
          return payload_json(std::move(page));
        });
      },
      "path", "query", "cursor", "limit", "generation", "pinnedBranches", "tagRoots", "countsFollow");

  registry.add(
      "query_anchored_commit_history",
      [](app_events::AppHandle& app, std::string path, std::string query, std::string target,
         std::optional<std::uint64_t> limit, std::uint64_t generation, Texts pinned_branches,
         std::optional<Texts> tag_roots, std::optional<bool> counts_follow) -> Answer {
        return run_blocking([&] {
          auto page = quorvanta::history::query_anchored_commit_history_with_pinned_branches(
              {std::move(path), std::move(query), std::move(target), limit, generation,
               std::move(pinned_branches), tag_roots.value_or(Texts{}),
               counts_event(app, counts_follow.value_or(false))},
              &quorvanta::history::shared_walk_cache(), &quorvanta::history::shared_lane_checkpoints(),
              &quorvanta::history::shared_walk_orders());
          // The read above the page may have passed through many thousand
          // commits: hand what it freed back to the system.
          support::release_free_memory();
          return payload_json(std::move(page));
        });
      },
      "path", "query", "target", "limit", "generation", "pinnedBranches", "tagRoots", "countsFollow");

  registry.add(
      "query_commit_search",
      [](std::string path, std::string query, std::string search_query, bool include_body,
         std::uint64_t generation, Texts pinned_branches) -> Answer {
        return run_blocking([&] {
          return payload_json(quorvanta::history::query_commit_search_with_pinned_branches(
              {std::move(path), std::move(query), std::move(search_query), include_body,
               generation, std::move(pinned_branches)}));
        });
      },
      "path", "query", "searchQuery", "includeBody", "generation", "pinnedBranches");
}

}  // namespace quorvanta::commands
