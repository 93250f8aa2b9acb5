#include "hosting/pull_request_inbox.hpp"

#include "hosting/gh_observation.hpp"
#include "hosting/inbox_cursor.hpp"
#include "hosting/inbox_page.hpp"
#include "hosting/inbox_query.hpp"
#include "process_environment/process_environment.hpp"

namespace quorvanta::hosting {
namespace {

std::expected<HostingPullRequestInboxPage, std::string> read_page(const std::filesystem::path& gh,
                                                                  const InboxRequest& request,
                                                                  const GhRunLimits& limits) {
  InboxSearchCursor cursor;
  if (request.after) {
    auto read = read_cursor_text(*request.after);
    if (!read) return std::unexpected(std::string("Unsupported GitHub pagination cursor."));
    cursor = std::move(*read);
  }
  const auto query = build_inbox_query(cursor, request.organization, request.repository,
                                       request.closed, request.search, request.authors);
  auto document = run_gh_graphql(gh, query, limits.inbox_deadline, limits);
  if (!document) return std::unexpected(document.error());
  auto memberships = parse_viewer_organizations(*document);
  if (!memberships) return std::unexpected(memberships.error());
  return parse_inbox_page(*document, *memberships, cursor, request.organization,
                          request.repository.has_value());
}

}  // namespace

std::expected<HostingPullRequestInboxPage, std::string> query_hosting_pull_requests(
    const InboxRequest& request, const GhRunLimits& limits) {
  const auto gh = process_environment::gh_executable();
  if (!gh) return std::unexpected(std::string(kGhNotFoundMessage));
  const std::string_view check =
      request.repository ? "gh_repository_pr_search_graphql" : "gh_global_pr_search_graphql";
  auto page = read_page(*gh, request, limits);
  if (page) {
    record_gh_capability(*gh, check, "supported", "GitHub pull request fields passed validation.");
  } else if (message_mentions(page.error(), {"missing", "unexpected"})) {
    record_gh_capability(*gh, check, "unsupported",
                         "GitHub returned an unexpected pull request response shape.");
  } else {
    record_gh_capability(*gh, check, "unverified",
                         "Pull request request could not be verified; check sign-in, access, "
                         "network, or rate limits.");
  }
  return page;
}

}  // namespace quorvanta::hosting
