#pragma once
// The one GraphQL query behind the pull-request details panel, and the strict
// reading of its answer: the pull request must be the one asked for, and every
// member used is checked before it is trusted.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "hosting/pr_details/records.hpp"
#include "support/json.hpp"

namespace quorvanta::hosting::pr_details {

// The query for pull request `number` of `slug` (owner/name, already checked),
// comparing its base with `head_sha`, the head the interface shows.
std::string details_query(std::string_view slug, std::uint64_t number, std::string_view head_sha);

// The details, or the message of the first check that fails.
std::expected<PrDetails, std::string> parse_details(const Json& document, std::string_view slug,
                                                    std::uint64_t number,
                                                    std::string_view head_sha);

}  // namespace quorvanta::hosting::pr_details
