#pragma once
// The GraphQL queries for merged pull requests and the strict reading of
// their answers. A pull request whose last commit is not its head, or that
// has no merge commit, cannot be trusted: it is left out, not failed, and the
// page says so.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosting/merged_prs/records.hpp"
#include "support/json.hpp"

namespace quorvanta::hosting::merged_prs {

// The member's commit id in lower case: 40 or 64 hexadecimal digits.
std::expected<std::string, std::string> oid(const Json& object, std::string_view member);

// One page of the repository's merged pull requests, most recently updated
// first, from `cursor` (none for the first page). `owner_literal` and
// `name_literal` are GraphQL string literals.
std::string markers_query(std::string_view owner_literal, std::string_view name_literal,
                          const std::optional<std::string>& cursor_literal);

// The search for the pull requests merged within the window, from `cursor`;
// nothing when a text cannot be written into the query.
std::optional<std::string> update_query(std::string_view slug, std::string_view since,
                                        std::string_view until,
                                        const std::optional<std::string>& cursor);

struct ParsedPage {
  std::vector<MergedPullRequest> rows;
  std::optional<std::string> next_cursor;
  bool records_complete = true;
};

// A repository answer of the markers query.
std::expected<ParsedPage, std::string> parse_page(const Json& document, std::string_view slug);

// A search answer of the update search.
std::expected<MergedPullRequestsPage, std::string> parse_update_page(const Json& document,
                                                                     std::string_view slug);

}  // namespace quorvanta::hosting::merged_prs
