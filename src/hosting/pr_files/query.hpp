#pragma once
// A pull request's changed files with their patches, read page by page
// through `gh api`, between two reads of the pull request that must agree;
// what the runs showed of `gh` is recorded as an observation.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "hosting/gh_runner.hpp"
#include "hosting/pr_files/records.hpp"

namespace quorvanta::hosting::pr_files {

// The slug, head and number have passed the command's checks.
std::expected<PrFiles, std::string> query_hosting_pr_files(std::string_view slug,
                                                           std::string_view head_sha,
                                                           std::uint64_t number,
                                                           const GhRunLimits& limits = {});

}  // namespace quorvanta::hosting::pr_files
