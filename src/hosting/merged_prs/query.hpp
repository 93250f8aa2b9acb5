#pragma once
// A repository's merged pull requests: without a window the markers (up to
// three pages of the most recently updated), with one a page of those merged
// within it; what the runs showed of `gh` is recorded as an observation under
// the capability id the command chose.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "hosting/gh_runner.hpp"
#include "hosting/merged_prs/records.hpp"

namespace quorvanta::hosting::merged_prs {

// The slug and the window have passed the command's checks.
std::expected<MergedPullRequestsPage, std::string> query_merged_pull_requests(
    std::string_view slug, const std::optional<std::string>& since,
    const std::optional<std::string>& until, const std::optional<std::string>& cursor,
    std::string_view capability_id, const GhRunLimits& limits = {});

}  // namespace quorvanta::hosting::merged_prs
