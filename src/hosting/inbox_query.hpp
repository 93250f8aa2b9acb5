#pragma once
// The pull-request inbox's GraphQL document: the viewer with their
// organizations and one search per unfinished role, all in one `gh` run; and
// the reader of the viewer and memberships out of the answer.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "hosting/inbox_cursor.hpp"
#include "support/json.hpp"

namespace quorvanta::hosting {

// `organization`, `repository`, `search` and `authors` have passed
// check_inbox_request.
std::string build_inbox_query(const InboxSearchCursor& cursor,
                              const std::optional<std::string>& organization,
                              const std::optional<std::string>& repository, bool closed,
                              const std::optional<std::string>& search,
                              const std::vector<std::string>& authors);

// The role searches of a request's scope, in order.
std::vector<InboxRole> inbox_scope_roles(bool organization_given);

struct ViewerMemberships {
  std::string viewer;
  std::vector<std::string> organizations;  // in the order GitHub lists them
};

// The signed-in user's login and organization logins; refused when the list
// of organizations is incomplete, since the inbox's scope depends on it.
std::expected<ViewerMemberships, std::string> parse_viewer_organizations(const Json& document);

}  // namespace quorvanta::hosting
