/*
 * Builds the GraphQL document for one inbox page and reads the viewer's part of the answer. The
 * document always selects the viewer and adds one aliased search for each role of the scope that
 * the cursor does not mark as done. The aliases and cursor positions are the same ones
 * parse_inbox_page uses, so both sides must take their roles from inbox_scope_roles. The
 * memberships read here become the scope that page parser filters rows by.
 */
#include "hosting/inbox_query.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "hosting/graphql_literal.hpp"
#include "hosting/inbox_request.hpp"
#include "hosting/response_fields.hpp"
#include "support/ascii.hpp"

namespace quorvanta::hosting {
namespace {

// Asks for `hasNextPage` because parse_viewer_organizations refuses a list longer than this one
// page of 100.
constexpr std::string_view kViewerSelection =
    "viewer { login organizations(first: 100) { nodes { login } pageInfo { hasNextPage } } }";

// Opens with the bracket that closes the `search(` arguments written in build_inbox_query, so the
// two texts only balance together. The field names must match those read_row looks up; dropping a
// required one makes every row in scope fail.
constexpr std::string_view kPullRequestSelection =
    ") { nodes { ... on PullRequest { number title bodyText url state isDraft "
    "closingIssuesReferences(first: 1, excludeUserLinked: false) { totalCount } createdAt "
    "updatedAt "
    "closedAt additions deletions author { login } repository { nameWithOwner } statusCheckRollup "
    "{ "
    "state } mergeable baseRefName headRefOid reviewDecision reviews(last: 1, states: [APPROVED, "
    "CHANGES_REQUESTED, COMMENTED]) { nodes { submittedAt state commit { oid } } } "
    "latestOpinionatedReviews(first: 100) { nodes { state author { login } } pageInfo { "
    "hasNextPage "
    "} } latestReviews(first: 100) { nodes { state author { login } } pageInfo { hasNextPage } } "
    "reviewRequests(first: 100) { nodes { requestedReviewer { __typename ... on User { login } ... "
    "on Bot { login } ... on Team { slug } } } pageInfo { hasNextPage } } labels(first: 100) { "
    "nodes "
    "{ name color } } assignees(first: 100) { nodes { login } } } } pageInfo { hasNextPage "
    "endCursor "
    "} }";

// The personal qualifiers ignore organization and repository. Only `All` uses them: "octo" alone
// gives "org:octo", and with repository "tools" it gives "repo:octo/tools".
std::string role_qualifier(InboxRole role, const std::optional<std::string>& organization,
                           const std::optional<std::string>& repository) {
  switch (role) {
    case InboxRole::Authored:
      return "author:@me";
    case InboxRole::Assigned:
      return "assignee:@me";
    case InboxRole::Review:
      return "user-review-requested:@me";
    case InboxRole::Involved:
      return "involves:@me";
    case InboxRole::All:
      break;
  }
  if (repository) return fmt::format("repo:{}/{}", organization.value_or(""), *repository);
  return "org:" + organization.value_or("");
}

// Every text written into the document is checked beforehand, so it is valid
// UTF-8 and the literal always exists.
std::string literal(std::string_view text) { return graphql_string_literal(text).value_or("\"\""); }

}  // namespace

// With an organization a single search covers everything; without one, four searches run and may
// find the same pull request more than once.
std::vector<InboxRole> inbox_scope_roles(bool organization_given) {
  if (organization_given) return {InboxRole::All};
  return {kPersonalRoles.begin(), kPersonalRoles.end()};
}

std::string build_inbox_query(const InboxSearchCursor& cursor,
                              const std::optional<std::string>& organization,
                              const std::optional<std::string>& repository, bool closed,
                              const std::optional<std::string>& search,
                              const std::vector<std::string>& authors) {
  // Counts per search: an organization page holds at most 25 rows, while the four personal
  // searches can bring up to 400 before repeats are merged.
  const int page_size = organization ? 25 : 100;
  const std::string_view state = closed ? "is:closed" : "is:open";
  // Starts with its own blank, as each author term does, so that absent parts leave no gap in the
  // search text.
  const std::string search_part = search ? fmt::format(" {} in:title,body", *search) : "";
  std::string authors_part;
  for (const auto& term : authors) authors_part += " " + search_author_term(term);

  std::string document = "query { ";
  document += kViewerSelection;
  for (const auto role : inbox_scope_roles(organization.has_value())) {
    const auto& position = cursor.of(role);
    if (position.done) continue;
    // For open pull requests, the authored role, search "crash" and no authors this gives "is:pr
    // is:open author:@me crash in:title,body sort:updated-desc".
    const auto search_text =
        fmt::format("is:pr {} {}{}{} sort:updated-desc", state,
                    role_qualifier(role, organization, repository), search_part, authors_part);
    // The whole search text becomes one literal, so quotes inside it are escaped for GraphQL.
    // Without a stored position `after` is the bare word null, which starts at the first page;
    // quoted, it would be taken for a cursor.
    document +=
        fmt::format(" {}: search(query: {}, type: ISSUE, first: {}, after: {}{}", role_alias(role),
                    literal(search_text), page_size,
                    position.after ? literal(*position.after) : "null", kPullRequestSelection);
  }
  return document + " }";
}

std::expected<ViewerMemberships, std::string> parse_viewer_organizations(const Json& document) {
  if (member(document, "data") == nullptr) {
    return std::unexpected(std::string("GitHub GraphQL response was missing data."));
  }
  const Json* viewer_login = member_at(document, {"data", "viewer", "login"});
  if (viewer_login == nullptr || !viewer_login->is_string()) {
    return std::unexpected(std::string("GitHub response was missing viewer login."));
  }
  ViewerMemberships memberships{viewer_login->get<std::string>(), {}};
  if (!support::ascii::is_name(memberships.viewer, "-")) {
    return std::unexpected(std::string("GitHub returned an unsupported viewer login."));
  }
  const Json* organizations = member_at(document, {"data", "viewer", "organizations"});
  if (organizations == nullptr) {
    return std::unexpected(std::string("GitHub response was missing viewer organizations."));
  }
  // Past 100 organizations the list would be incomplete, and in_scope would drop valid rows
  // without a word, so this is an error. Absent page information counts as no further page.
  const Json* more = member_at(*organizations, {"pageInfo", "hasNextPage"});
  if (more != nullptr && more->is_boolean() && more->get<bool>()) {
    return std::unexpected(
        std::string("GitHub returned more than 100 organization memberships; inbox scope could not "
                    "be verified."));
  }
  const Json* nodes = member(*organizations, "nodes");
  if (nodes == nullptr || !nodes->is_array()) {
    return std::unexpected(std::string("GitHub response was missing organization nodes."));
  }
  for (const auto& node : *nodes) {
    auto login = required_string(node, "login", "organization");
    if (!login) return std::unexpected(login.error());
    // One unsupported name fails the whole read instead of being skipped, which would narrow the
    // scope unnoticed.
    if (!support::ascii::is_name(*login, "-._")) {
      return std::unexpected(std::string("GitHub returned an unsupported organization name."));
    }
    memberships.organizations.push_back(std::move(*login));
  }
  return memberships;
}

}  // namespace quorvanta::hosting
