#pragma once
// One page of the pull-request inbox out of GitHub's answer: the unfinished
// role searches walked in order, pull requests outside the scope skipped,
// rows found by several searches merged, rows ordered by their last update,
// and the cursor advanced.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "hosting/inbox_cursor.hpp"
#include "hosting/inbox_query.hpp"
#include "hosting/inbox_records.hpp"
#include "support/json.hpp"

namespace quorvanta::hosting {

// `cursor` is advanced in place: each role search read gets its `done` and
// `after` from the search's page information.
std::expected<HostingPullRequestInboxPage, std::string> parse_inbox_page(
    const Json& document, const ViewerMemberships& memberships, InboxSearchCursor& cursor,
    const std::optional<std::string>& organization, bool repository_given);

}  // namespace quorvanta::hosting
