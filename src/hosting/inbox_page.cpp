/*
 * Turns one GraphQL answer into a page of inbox rows and moves the cursor on. For each role search
 * that is not done, every node is read into a row, dropped if its owner is out of scope, and
 * otherwise handed to a collector that merges repeats; the search's page information then updates
 * that role's position. The first malformed field ends the whole read with a message, so a page is
 * never returned with rows silently missing because of bad data. The cursor is changed while
 * reading, so after an error the roles read earlier have already moved.
 */
#include "hosting/inbox_page.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "hosting/response_fields.hpp"
#include "hosting/review_summary.hpp"
#include "support/ascii.hpp"
#include "support/failure.hpp"

namespace quorvanta::hosting {
namespace {

using support::ascii::equals_ignoring_case;

using support::failure;

// Six digits with no leading `#`: "d73a4a" passes, "#d73a4a" has seven characters and fails.
bool is_hex_colour(std::string_view colour) {
  return colour.size() == 6 && std::ranges::all_of(colour, [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

std::optional<std::uint64_t> non_negative_integer(const Json* value) {
  if (value == nullptr) return std::nullopt;
  return support::json::as_unsigned<std::uint64_t>(*value);
}

// Holds references only, so it must not outlive the memberships and organization passed to the
// parse call; it is built afresh for each role.
struct ReadContext {
  const ViewerMemberships& memberships;
  const std::optional<std::string>& organization;
  InboxRole role;
};

// A chosen organization replaces the membership list as the test instead of narrowing it. Without
// one, the owner must be among the viewer's organizations, so a pull request in a repository owned
// by the viewer's own login is left out unless that login is also listed.
bool in_scope(std::string_view owner, const ReadContext& context) {
  if (context.organization) return equals_ignoring_case(owner, *context.organization);
  return std::ranges::any_of(context.memberships.organizations, [&](const std::string& login) {
    return equals_ignoring_case(owner, login);
  });
}

// One label without a name or with a bad colour fails the whole page, while an empty list is fine.
std::expected<std::vector<HostingPrLabel>, std::string> read_labels(const Json& node) {
  const Json* nodes = member_at(node, {"labels", "nodes"});
  if (nodes == nullptr || !nodes->is_array())
    return failure("GitHub pull request was missing labels.");
  std::vector<HostingPrLabel> labels;
  for (const auto& label : *nodes) {
    auto colour = required_string(label, "color", "label");
    if (!colour) return std::unexpected(colour.error());
    if (!is_hex_colour(*colour)) return failure("GitHub label returned an invalid color.");
    auto name = required_string(label, "name", "label");
    if (!name) return std::unexpected(name.error());
    labels.push_back({std::move(*name), std::move(*colour)});
  }
  return labels;
}

std::expected<std::vector<std::string>, std::string> read_assignees(const Json& node) {
  const Json* nodes = member_at(node, {"assignees", "nodes"});
  if (nodes == nullptr || !nodes->is_array()) {
    return failure("GitHub pull request was missing assignees.");
  }
  std::vector<std::string> assignees;
  for (const auto& assignee : *nodes) {
    auto login = required_string(assignee, "login", "assignee");
    if (!login) return std::unexpected(login.error());
    assignees.push_back(std::move(*login));
  }
  return assignees;
}

// Separates a null `closedAt`, which is a valid answer and gives an empty optional, from a missing
// or wrongly typed one, which is an error.
std::expected<std::optional<std::string>, std::string> read_closed_at(const Json& node) {
  const Json* closed_at = member(node, "closedAt");
  if (closed_at == nullptr || !(closed_at->is_null() || closed_at->is_string())) {
    return failure("GitHub pull request was missing closedAt.");
  }
  if (closed_at->is_null()) return std::optional<std::string>();
  return closed_at->get<std::string>();
}

// Reads the strings in order into the row's fields.
std::expected<void, std::string> read_strings(
    const Json& node, std::initializer_list<std::pair<std::string_view, std::string*>> fields) {
  for (const auto& [field, target] : fields) {
    auto value = required_string(node, field, "pull request");
    // Targets before the failing field are already written by now; read_row drops the half-filled
    // row on this error.
    if (!value) return std::unexpected(value.error());
    *target = std::move(*value);
  }
  return {};
}

// A row out of one node, or nothing for a node outside the scope.
std::expected<std::optional<HostingInboxPullRequest>, std::string> read_row(
    const Json& node, const ReadContext& context) {
  HostingInboxPullRequest row;
  const Json* author = member_at(node, {"author", "login"});
  // A null or missing author is not an error, since GitHub answers null when the account no longer
  // exists.
  row.author = author != nullptr && author->is_string() ? author->get<std::string>() : "Unknown";
  const Json* repository = member_at(node, {"repository", "nameWithOwner"});
  if (repository == nullptr || !repository->is_string()) {
    return failure("GitHub pull request was missing repository name.");
  }
  row.repository = repository->get<std::string>();
  // "octo/tools" gives "octo"; without a slash, find returns npos and the whole name counts as the
  // owner. The view points into row.repository, so that string must not change before the scope
  // test.
  const auto owner = std::string_view(row.repository).substr(0, row.repository.find('/'));
  // Tested before the remaining fields are read, so a node outside the scope cannot fail the page
  // through them. The empty optional means "skip", unlike an error.
  if (!in_scope(owner, context)) return std::optional<HostingInboxPullRequest>();

  // Optional: a pull request without a check rollup has null here, and the row's field keeps its
  // default.
  if (const Json* checks = member_at(node, {"statusCheckRollup", "state"});
      checks && checks->is_string()) {
    row.checks = checks->get<std::string>();
  }
  auto mergeable = required_string(node, "mergeable", "pull request");
  if (!mergeable) return std::unexpected(mergeable.error());
  if (*mergeable != "MERGEABLE" && *mergeable != "CONFLICTING" && *mergeable != "UNKNOWN") {
    return failure("GitHub pull request returned an unexpected mergeable state.");
  }
  row.mergeable = std::move(*mergeable);
  // Kept in a local until every field has been checked; its parts are moved into the row near the
  // end, and its `viewer_requested` is still needed for the viewer flags.
  auto summary = parse_inbox_review_summary(node, context.memberships.viewer);
  if (!summary) return std::unexpected(summary.error());
  auto labels = read_labels(node);
  if (!labels) return std::unexpected(labels.error());
  row.labels = std::move(*labels);
  auto assignees = read_assignees(node);
  if (!assignees) return std::unexpected(assignees.error());
  row.assignees = std::move(*assignees);
  auto closed_at = read_closed_at(node);
  if (!closed_at) return std::unexpected(closed_at.error());
  row.closed_at = std::move(*closed_at);
  if (auto read = read_strings(node, {{"state", &row.state}}); !read)
    return std::unexpected(read.error());
  // Needs both `closed_at` and `state`, so it can only run once the two have been read.
  if ((row.state == "CLOSED" || row.state == "MERGED") && !row.closed_at) {
    return failure("GitHub closed pull request was missing closedAt.");
  }
  if (auto read = read_strings(node, {{"headRefOid", &row.head_sha}}); !read) {
    return std::unexpected(read.error());
  }
  // Takes the head commit, so headRefOid has to be read into the row first.
  auto last_review = parse_inbox_last_review(node, row.head_sha);
  if (!last_review) return std::unexpected(last_review.error());
  const auto number = non_negative_integer(member(node, "number"));
  if (!number) return failure("GitHub pull request was missing number.");
  row.number = *number;
  if (auto read = read_strings(
          node, {{"title", &row.title}, {"bodyText", &row.body_text}, {"url", &row.url}});
      !read) {
    return std::unexpected(read.error());
  }
  const Json* draft = member(node, "isDraft");
  if (draft == nullptr || !draft->is_boolean())
    return failure("GitHub pull request was missing isDraft.");
  row.draft = draft->get<bool>();
  if (auto read =
          read_strings(node, {{"createdAt", &row.created_at}, {"updatedAt", &row.updated_at}});
      !read) {
    return std::unexpected(read.error());
  }
  for (const auto& [field, target] :
       {std::pair{"additions", &row.additions}, std::pair{"deletions", &row.deletions}}) {
    auto count = required_u64(node, field, "pull request");
    if (!count) return std::unexpected(count.error());
    *target = *count;
  }
  if (auto read = read_strings(node, {{"baseRefName", &row.base_ref_name}}); !read) {
    return std::unexpected(read.error());
  }
  // A missing member is accepted and leaves the count empty, but once the member is there its
  // totalCount must be a non-negative integer.
  if (const Json* linked = member(node, "closingIssuesReferences"); linked != nullptr) {
    row.linked_issue_count = non_negative_integer(member(*linked, "totalCount"));
    if (!row.linked_issue_count) {
      return failure("GitHub pull request returned an invalid linked issue count.");
    }
  }

  row.review_decision = std::move(summary->review_decision);
  row.approval_count = summary->approval_count;
  row.changes_requested_count = summary->changes_requested_count;
  row.reviewers = std::move(summary->reviewers);
  row.reviewers_complete = summary->reviewers_complete;
  row.last_review_at = std::move(last_review->submitted_at);
  row.last_review_verdict = std::move(last_review->verdict);
  row.updated_since_review = last_review->updated_since_review;

  const auto& viewer = context.memberships.viewer;
  // Being found by the matching role search is proof enough; otherwise the row's own data decides.
  // The organization-wide search has no personal role, so there the flags for assignee, review
  // request and author rest on the data alone.
  row.assigned_to_viewer = context.role == InboxRole::Assigned ||
                           std::ranges::any_of(row.assignees, [&](const std::string& login) {
                             return equals_ignoring_case(login, viewer);
                           });
  row.review_requested_from_viewer = context.role == InboxRole::Review || summary->viewer_requested;
  row.created_by_viewer =
      context.role == InboxRole::Authored || equals_ignoring_case(row.author, viewer);
  // No field of the node shows involvement, so this is true only for rows from the `involved`
  // search and stays false in an organization-wide one.
  row.involved_viewer = context.role == InboxRole::Involved;
  return std::optional(std::move(row));
}

// Lower-cases the repository because GitHub names ignore case: "Octo/Tools" with number 12 becomes
// "octo/tools#12".
std::string row_key(const HostingInboxPullRequest& row) {
  return fmt::format("{}#{}", support::ascii::to_lower(row.repository), row.number);
}

// Rows of this page, each pull request once.
class PageRows {
 public:
  void add(HostingInboxPullRequest row) {
    // `rows_.size()` is the index the row will have once pushed, so the entry is right only
    // because push_back follows at once. For a known key try_emplace changes nothing and `found`
    // points to the first row.
    const auto [found, added] = index_.try_emplace(row_key(row), rows_.size());
    if (added) {
      rows_.push_back(std::move(row));
      return;
    }
    // Only the viewer flags are combined; every other field stays as the first search gave it. A
    // pull request found as authored and then as involved ends as one row with both flags set.
    auto& existing = rows_[found->second];
    existing.assigned_to_viewer = existing.assigned_to_viewer || row.assigned_to_viewer;
    existing.review_requested_from_viewer =
        existing.review_requested_from_viewer || row.review_requested_from_viewer;
    existing.created_by_viewer = existing.created_by_viewer || row.created_by_viewer;
    existing.involved_viewer = existing.involved_viewer || row.involved_viewer;
  }

  std::vector<HostingInboxPullRequest> take_newest_first() {
    // Compares the timestamps as strings, which matches time order for GitHub's fixed-width UTC
    // format. The stable sort leaves rows with equal times in the order the searches found them.
    std::ranges::stable_sort(rows_, std::ranges::greater{}, &HostingInboxPullRequest::updated_at);
    // Sorting and moving out make the positions in `index_` meaningless, so nothing may be added
    // after this call.
    return std::move(rows_);
  }

 private:
  std::vector<HostingInboxPullRequest> rows_;
  std::map<std::string, std::size_t> index_;
};

std::expected<void, std::string> read_search(const Json& data, const ReadContext& context,
                                             InboxRoleCursor& position, PageRows& rows) {
  const auto alias = role_alias(context.role);
  const Json* search = member(data, alias);
  if (search == nullptr)
    return std::unexpected(fmt::format("GitHub response was missing {} search.", alias));
  const Json* nodes = member(*search, "nodes");
  if (nodes == nullptr || !nodes->is_array()) {
    return failure("GitHub response was missing pull request nodes.");
  }
  for (const auto& node : *nodes) {
    auto row = read_row(node, context);
    if (!row) return std::unexpected(row.error());
    // The outer layer is the error, the inner optional is the scope: an empty one is a node to
    // skip.
    if (*row) rows.add(std::move(**row));
  }
  const Json* page_info = member(*search, "pageInfo");
  if (page_info == nullptr) return failure("GitHub response was missing pageInfo.");
  const Json* more = member(*page_info, "hasNextPage");
  if (more == nullptr || !more->is_boolean())
    return failure("GitHub pageInfo was missing hasNextPage.");
  // The position moves only after all nodes of this search were read. It ends either as done with
  // no `after`, or as not done with a cursor.
  position.done = !more->get<bool>();
  position.after.reset();
  if (more->get<bool>()) {
    const Json* end_cursor = member(*page_info, "endCursor");
    // An empty or missing cursor must fail here: without `after`, the next query would ask for the
    // first page again and paging would never end.
    if (end_cursor == nullptr || !end_cursor->is_string() ||
        end_cursor->get<std::string>().empty()) {
      return failure("GitHub pageInfo was missing endCursor.");
    }
    position.after = end_cursor->get<std::string>();
  }
  return {};
}

}  // namespace

std::expected<HostingPullRequestInboxPage, std::string> parse_inbox_page(
    const Json& document, const ViewerMemberships& memberships, InboxSearchCursor& cursor,
    const std::optional<std::string>& organization, bool repository_given) {
  // Refuses an organization the viewer does not belong to, unless a repository was named as well;
  // that case goes ahead without the membership test.
  if (organization && !repository_given &&
      std::ranges::none_of(memberships.organizations, [&](const std::string& login) {
        return equals_ignoring_case(login, *organization);
      })) {
    return failure("The selected GitHub organization is not in this account's memberships.");
  }
  const Json* data = member(document, "data");
  if (data == nullptr) return failure("GitHub GraphQL response was missing data.");

  PageRows rows;
  const auto roles = inbox_scope_roles(organization.has_value());
  for (const auto role : roles) {
    auto& position = cursor.of(role);
    // A finished search is left out of the query, so its alias is absent from the answer and
    // reading it would fail.
    if (position.done) continue;
    if (auto read = read_search(*data, {memberships, organization, role}, position, rows); !read) {
      return std::unexpected(read.error());
    }
  }

  HostingPullRequestInboxPage page{memberships.viewer, memberships.organizations,
                                   rows.take_newest_first(), false, std::nullopt};
  // Looks only at the roles of this scope. With an organization that is `all` alone, and the
  // personal positions, perhaps still not done, do not count.
  const bool complete =
      std::ranges::all_of(roles, [&](InboxRole role) { return cursor.of(role).done; });
  if (!complete) {
    page.has_next_page = true;
    // Writes all five positions, including those outside this scope, because read_cursor_text
    // demands the four personal ones.
    page.end_cursor = write_cursor_text(cursor);
  }
  return page;
}

}  // namespace quorvanta::hosting
