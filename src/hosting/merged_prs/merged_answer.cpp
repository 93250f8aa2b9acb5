#include "hosting/merged_prs/merged_answer.hpp"

#include <fmt/format.h>

#include "hosting/graphql_literal.hpp"
#include "hosting/repository_slug.hpp"
#include "hosting/response_fields.hpp"
#include "support/ascii.hpp"
#include "support/failure.hpp"
#include "support/revision_text.hpp"

namespace quorvanta::hosting::merged_prs {
namespace {

constexpr std::size_t kUpdatePageLimit = 50;
constexpr std::string_view kNodeFields =
    "number url title merged mergedAt createdAt headRefName headRefOid baseRefName "
    "headRepository { nameWithOwner } author { login } mergeCommit { oid } commits(last: 1) { "
    "nodes { commit { oid } } }";

using support::failure;

// One node as a row; nothing for a node that is left out.
std::expected<std::optional<MergedPullRequest>, std::string> parse_node(const Json& node,
                                                                        std::string_view slug) {
  using Row = std::optional<MergedPullRequest>;
  constexpr std::string_view kWhat = "merged pull request";
  const Json* merged = member(node, "merged");
  if (merged == nullptr || !merged->is_boolean() || !merged->get<bool>()) {
    return failure("GitHub returned an unexpected unmerged pull request.");
  }
  auto number = required_u64(node, "number", kWhat);
  if (!number) return std::unexpected(number.error());
  auto url = required_string(node, "url", kWhat);
  if (!url) return std::unexpected(url.error());
  if (!support::ascii::equals_ignoring_case(
          *url, fmt::format("https://github.com/{}/pull/{}", slug, *number))) {
    return failure("GitHub returned an unexpected merged pull request URL.");
  }
  auto head = oid(node, "headRefOid");
  if (!head) return std::unexpected(head.error());

  const Json* commits = member_at(node, {"commits", "nodes"});
  if (commits == nullptr || !commits->is_array()) {
    return failure("GitHub was missing merged pull request commits.");
  }
  if (commits->size() != 1) return Row();
  const Json* last_commit = member((*commits)[0], "commit");
  if (last_commit == nullptr) return failure("GitHub was missing a pull request commit.");
  auto last = oid(*last_commit, "oid");
  if (!last) return std::unexpected(last.error());
  if (*last != *head) return Row();  // pushed to after the merge

  const Json* merge_commit = member(node, "mergeCommit");
  if (merge_commit == nullptr) return failure("GitHub was missing merge commit data.");
  if (merge_commit->is_null()) return Row();

  std::optional<std::string> source;
  const Json* source_repository = member(node, "headRepository");
  if (source_repository == nullptr) return failure("GitHub was missing source repository data.");
  if (!source_repository->is_null()) {
    auto name = required_string(*source_repository, "nameWithOwner", "source repository");
    if (!name) return std::unexpected(name.error());
    auto valid = validate_repository_slug(*name);
    if (!valid) return std::unexpected(valid.error());
    source = std::move(*valid);
  }

  auto branch = required_string(node, "headRefName", kWhat);
  if (!branch) return std::unexpected(branch.error());
  auto target = required_string(node, "baseRefName", kWhat);
  if (!target) return std::unexpected(target.error());
  if (branch->empty() || target->empty()) return failure("GitHub was missing a branch name.");
  auto title = required_string(node, "title", kWhat);
  if (!title) return std::unexpected(title.error());
  std::string author = "Deleted user";
  if (const Json* login = member_at(node, {"author", "login"}); login && login->is_string()) {
    author = login->get<std::string>();
  }
  auto created_at = required_string(node, "createdAt", kWhat);
  if (!created_at) return std::unexpected(created_at.error());
  auto merge_sha = oid(*merge_commit, "oid");
  if (!merge_sha) return std::unexpected(merge_sha.error());
  auto merged_at = required_string(node, "mergedAt", kWhat);
  if (!merged_at) return std::unexpected(merged_at.error());

  MergedPullRequest row;
  row.pull_request = HostingPullRequest{*number,         std::move(*title),  "merged",
                                        false,           std::move(author),  std::move(*branch),
                                        std::move(*target), std::move(*head), std::move(*created_at),
                                        std::move(*url)};
  row.merged = MergedPrMetadata{std::move(*merge_sha), std::move(*merged_at), std::move(source),
                                std::string(slug)};
  return Row(std::move(row));
}

// The nodes and the pagination of a pull-request list, its owner checked.
std::expected<ParsedPage, std::string> parse_connection(const Json& connection,
                                                        std::string_view slug) {
  const Json* nodes = member(connection, "nodes");
  if (nodes == nullptr || !nodes->is_array()) {
    return failure("GitHub was missing merged pull request nodes.");
  }
  ParsedPage page;
  for (const Json& node : *nodes) {
    auto row = parse_node(node, slug);
    if (!row) return std::unexpected(row.error());
    if (*row) {
      page.rows.push_back(std::move(**row));
    } else {
      page.records_complete = false;
    }
  }
  const Json* page_info = member(connection, "pageInfo");
  if (page_info == nullptr) return failure("GitHub was missing merged PR pagination.");
  const Json* more = member(*page_info, "hasNextPage");
  if (more == nullptr || !more->is_boolean()) {
    return failure("GitHub was missing merged PR pagination state.");
  }
  if (more->get<bool>()) {
    auto cursor = required_string(*page_info, "endCursor", "merged PR pagination");
    if (!cursor) return std::unexpected(cursor.error());
    if (cursor->empty()) return failure("GitHub returned an unexpected empty cursor.");
    page.next_cursor = std::move(*cursor);
  }
  return page;
}

// A member that is there and not null.
const Json* present(const Json* value) {
  return value != nullptr && !value->is_null() ? value : nullptr;
}

}  // namespace

std::expected<std::string, std::string> oid(const Json& object, std::string_view member) {
  auto text = required_string(object, member, "merged pull request commit");
  if (!text) return text;
  if (!support::revision_text::is_object_id(*text)) {
    return failure("GitHub returned an unexpected merged pull request commit ID.");
  }
  return support::ascii::to_lower(*text);
}

std::string markers_query(std::string_view owner_literal, std::string_view name_literal,
                          const std::optional<std::string>& cursor_literal) {
  return fmt::format(
      "query {{ repository(owner: {}, name: {}) {{ nameWithOwner pullRequests(states: MERGED, "
      "first: 100, after: {}, orderBy: {{ field: UPDATED_AT, direction: DESC }}) {{ nodes {{ {} }} "
      "pageInfo {{ hasNextPage endCursor }} }} }} }}",
      owner_literal, name_literal, cursor_literal.value_or("null"), kNodeFields);
}

std::optional<std::string> update_query(std::string_view slug, std::string_view since,
                                        std::string_view until,
                                        const std::optional<std::string>& cursor) {
  const auto search = graphql_string_literal(
      fmt::format("repo:{} is:pr is:merged merged:{}..{} sort:created-asc", slug, since, until));
  if (!search) return std::nullopt;
  std::string after = "null";
  if (cursor) {
    auto literal = graphql_string_literal(*cursor);
    if (!literal) return std::nullopt;
    after = std::move(*literal);
  }
  return fmt::format(
      "query {{ search(query: {}, type: ISSUE, first: 50, after: {}) {{ nodes {{ ... on "
      "PullRequest {{ repository {{ nameWithOwner }} {} }} }} pageInfo {{ hasNextPage endCursor }} "
      "}} }}",
      *search, after, kNodeFields);
}

std::expected<ParsedPage, std::string> parse_page(const Json& document, std::string_view slug) {
  const Json* repository = present(member_at(document, {"data", "repository"}));
  if (repository == nullptr) return failure("GitHub was missing repository data.");
  auto name = required_string(*repository, "nameWithOwner", "repository");
  if (!name) return std::unexpected(name.error());
  if (!support::ascii::equals_ignoring_case(*name, slug)) {
    return failure("GitHub returned an unexpected repository identity.");
  }
  const Json* pull_requests = present(member(*repository, "pullRequests"));
  if (pull_requests == nullptr) return failure("GitHub was missing merged pull requests.");
  return parse_connection(*pull_requests, slug);
}

std::expected<MergedPullRequestsPage, std::string> parse_update_page(const Json& document,
                                                                     std::string_view slug) {
  const Json* search = present(member_at(document, {"data", "search"}));
  if (search == nullptr) return failure("GitHub was missing merged-PR search data.");
  const Json* nodes = member(*search, "nodes");
  if (nodes == nullptr || !nodes->is_array()) {
    return failure("GitHub was missing merged-PR search nodes.");
  }
  if (nodes->size() > kUpdatePageLimit) {
    return failure("GitHub returned an unexpected merged-PR update page size.");
  }
  for (const Json& node : *nodes) {
    const Json* name = member_at(node, {"repository", "nameWithOwner"});
    if (name == nullptr || !name->is_string()) {
      return failure("GitHub was missing update repository identity.");
    }
    if (!support::ascii::equals_ignoring_case(name->get<std::string>(), slug)) {
      return failure("GitHub returned an unexpected update repository identity.");
    }
  }
  auto page = parse_connection(*search, slug);
  if (!page) return std::unexpected(page.error());
  const bool complete = !page->next_cursor && page->records_complete;
  return MergedPullRequestsPage{std::move(page->rows), complete, std::move(page->next_cursor),
                                page->records_complete};
}

}  // namespace quorvanta::hosting::merged_prs
