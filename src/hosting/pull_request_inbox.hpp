#pragma once
// One page of the signed-in user's pull-request inbox, read with one `gh`
// GraphQL run; what the run showed of `gh` is recorded as an observation.

#include <expected>
#include <string>

#include "hosting/gh_runner.hpp"
#include "hosting/inbox_records.hpp"
#include "hosting/inbox_request.hpp"

namespace quorvanta::hosting {

// `request` has passed check_inbox_request.
std::expected<HostingPullRequestInboxPage, std::string> query_hosting_pull_requests(
    const InboxRequest& request, const GhRunLimits& limits = {});

}  // namespace quorvanta::hosting
