#pragma once
// The new-pull-request form on GitHub: its choices, and the creation, which
// answers an open pull request that already joins the two branches instead
// of opening a second one, and checks the new one's identity before calling
// it verified.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "hosting/gh_runner.hpp"
#include "hosting/pr_creation_records.hpp"
#include "support/json.hpp"

namespace quorvanta::hosting {

std::expected<PullRequestCreationOptions, std::string> query_github_pr_creation_options(
    std::string_view slug, const GhRunLimits& limits = {});

// `input` has passed validate_pr_creation.
std::expected<PullRequestCreationResult, std::string> create_github_pull_request(
    std::string_view slug, const PullRequestCreationInput& input, const GhRunLimits& limits = {});

// A REST pull request that is open, of this repository (not a fork) and joins
// the input's branches, as a verified result; nothing otherwise.
std::optional<PullRequestCreationResult> parse_pr_creation_result(
    const Json& pull, std::string_view slug, const PullRequestCreationInput& input, bool created);

}  // namespace quorvanta::hosting
