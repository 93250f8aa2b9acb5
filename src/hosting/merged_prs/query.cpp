/*
 * Reads merged pull requests through `gh` GraphQL runs and records what each outcome showed of
 * `gh`. With both ends of a window it makes one search run and returns that page with its cursor;
 * otherwise it follows cursors from page to page and gathers the rows into one answer. Both paths
 * end in the same page type or an error text. The entry point passes that result on unchanged
 * after recording it.
 */
#include "hosting/merged_prs/query.hpp"

#include "hosting/gh_observation.hpp"
#include "hosting/graphql_literal.hpp"
#include "hosting/merged_prs/merged_answer.hpp"
#include "process_environment/process_environment.hpp"
#include "support/failure.hpp"

namespace quorvanta::hosting::merged_prs {
namespace {

constexpr int kMarkerPages = 3;

using support::failure;

std::expected<MergedPullRequestsPage, std::string> read_markers(const std::filesystem::path& gh,
                                                                std::string_view slug,
                                                                const GhRunLimits& limits) {
  const auto slash = slug.find('/');
  if (slash == std::string_view::npos) return failure("Invalid GitHub repository.");
  const auto owner = graphql_string_literal(slug.substr(0, slash));
  const auto name = graphql_string_literal(slug.substr(slash + 1));
  if (!owner || !name) return failure("Invalid GitHub repository.");
  // `complete` starts false and can turn true only on the last page, while `records_complete`
  // starts true because each page is and-ed into it.
  MergedPullRequestsPage answer{{}, false, std::nullopt, true};
  std::optional<std::string> cursor;
  for (int page = 1; page <= kMarkerPages; ++page) {
    const auto cursor_literal =
        cursor ? graphql_string_literal(*cursor) : std::optional<std::string>();
    // A cursor that cannot be written as a literal would otherwise look like no cursor at all, and
    // the query would ask for the first page again.
    if (cursor && !cursor_literal) return failure("GitHub returned an unexpected pagination cursor.");
    auto document = run_gh_graphql(gh, markers_query(*owner, *name, cursor_literal),
                                   limits.merged_prs_deadline, limits);
    if (!document) return std::unexpected(document.error());
    auto parsed = parse_page(*document, slug);
    if (!parsed) return std::unexpected(parsed.error());
    for (auto& row : parsed->rows) answer.pull_requests.push_back(std::move(row));
    answer.records_complete = answer.records_complete && parsed->records_complete;
    if (!parsed->next_cursor) {
      // Reaching the last page is not enough: if a pull request was left out on an earlier page or
      // this one, the answer still counts as incomplete.
      answer.complete = answer.records_complete;
      return answer;
    }
    // Following the same cursor again would fetch the same page and add its rows twice. On the
    // first page `cursor` is empty, so a real next cursor never equals it.
    if (parsed->next_cursor == cursor) {
      return failure("GitHub returned an unexpected repeated cursor.");
    }
    cursor = std::move(parsed->next_cursor);
  }
  return answer;  // more pages remain: incomplete, and the markers give no cursor
}

std::expected<MergedPullRequestsPage, std::string> read_updates(
    const std::filesystem::path& gh, std::string_view slug, std::string_view since,
    std::string_view until, const std::optional<std::string>& cursor, const GhRunLimits& limits) {
  const auto query = update_query(slug, since, until, cursor);
  if (!query) return failure("Invalid merged-PR update window or cursor.");
  auto document = run_gh_graphql(gh, *query, limits.merged_prs_deadline, limits);
  if (!document) return std::unexpected(document.error());
  auto page = parse_update_page(*document, slug);
  if (!page) return page;
  // The test for `cursor` matters: a first request whose answer has no next page would otherwise
  // compare empty with empty and fail.
  if (cursor && page->next_cursor == cursor) {
    return failure("GitHub returned an unexpected repeated update cursor.");
  }
  return page;
}

}  // namespace

std::expected<MergedPullRequestsPage, std::string> query_merged_pull_requests(
    std::string_view slug, const std::optional<std::string>& since,
    const std::optional<std::string>& until, const std::optional<std::string>& cursor,
    std::string_view capability_id, const GhRunLimits& limits) {
  const auto gh = process_environment::gh_executable();
  if (!gh) return std::unexpected(std::string(kGhNotFoundMessage));
  // One end of the window alone selects the markers, and `cursor` is then not used.
  auto page = since && until ? read_updates(*gh, slug, *since, *until, cursor, limits)
                             : read_markers(*gh, slug, limits);
  if (page) {
    record_gh_capability(*gh, capability_id, "supported",
                         "Merged pull request identities, source revisions, merge commits, and "
                         "pagination passed validation.");
  } else {
    // The wording of the error picks the state: "GitHub returned an unexpected repeated cursor."
    // holds one of the two words, "Invalid GitHub repository." holds neither. Rewording an error
    // text can therefore change what is recorded.
    record_gh_capability(*gh, capability_id,
                         message_mentions(page.error(), {"missing", "unexpected"}) ? "unsupported"
                                                                                   : "unverified",
                         page.error());
  }
  return page;
}

}  // namespace quorvanta::hosting::merged_prs
