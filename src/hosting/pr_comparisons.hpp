#pragma once
// How far open pull requests lag behind their target branches and how many
// review comments they still have unresolved, for up to 25 pull requests in
// one GraphQL query with one aliased part per pull request ("pr0", "pr1" ...).

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "hosting/gh_runner.hpp"
#include "support/json.hpp"

namespace quorvanta::hosting {

struct HostingPrComparisonRequest {
  std::string repository;
  std::uint64_t number = 0;
  std::string base_ref_name;  // without "refs/heads/"
  std::string head_sha;
};

struct HostingPrComparison {
  std::string repository;  // the request's
  std::uint64_t number = 0;
  std::optional<std::uint64_t> behind_by;
  std::optional<std::uint64_t> unresolved_comment_count;
};

Json to_json(const HostingPrComparison& comparison);

// At most 25 requests, then each request's repository, target branch and head
// in list order; the first fault gives its text.
std::expected<void, std::string> check_pr_comparison_requests(
    const std::vector<HostingPrComparisonRequest>& requests);

std::expected<std::string, std::string> build_pr_comparison_query(
    const std::vector<HostingPrComparisonRequest>& requests);

// The rows in request order from the answer's `data`; the first request whose
// part cannot be read fails them all.
std::expected<std::vector<HostingPrComparison>, std::string> parse_pr_comparisons(
    const Json& data, const std::vector<HostingPrComparisonRequest>& requests);

// `requests` has passed check_pr_comparison_requests and is not empty.
std::expected<std::vector<HostingPrComparison>, std::string> query_hosting_pr_comparisons(
    const std::vector<HostingPrComparisonRequest>& requests, const GhRunLimits& limits = {});

}  // namespace quorvanta::hosting
