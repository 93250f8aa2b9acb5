#pragma once
// The checks of a new pull request before anything reaches `gh`, and the
// encoding of the branch names that the look-up for an existing one sends.

#include <expected>
#include <string>
#include <string_view>

#include "hosting/pr_creation_records.hpp"

namespace quorvanta::hosting {

// Head, then base (each a branch name, is_branch_or_tag_name, of at most 255
// bytes without control characters), then the two against each other, then
// title and body.
std::expected<void, std::string> validate_pr_creation(const PullRequestCreationInput& input);

// Every byte but ASCII letters, digits, "-", ".", "_" and "~" as "%XX".
std::string encode_pr_query(std::string_view text);

}  // namespace quorvanta::hosting
