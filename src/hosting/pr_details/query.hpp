#pragma once
// One pull request's details as GitHub sees it now, read with one GraphQL
// run; what the run showed of `gh` is recorded as an observation.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "hosting/gh_runner.hpp"
#include "hosting/pr_details/records.hpp"

namespace quorvanta::hosting::pr_details {

// The slug, head and number have passed the command's checks.
std::expected<PrDetails, std::string> query_hosting_pr_details(std::string_view slug,
                                                               std::string_view head_sha,
                                                               std::uint64_t number,
                                                               const GhRunLimits& limits = {});

}  // namespace quorvanta::hosting::pr_details
