#pragma once
// Strict readers of the members of GitHub's pull-request details answer.
// Each takes the object and the member's name, which its message names.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "support/json.hpp"

namespace quorvanta::hosting::pr_details {

// The string, or nothing for null; "GitHub returned unexpected {key}." for a
// missing member or any other value.
std::expected<std::optional<std::string>, std::string> nullable_string(const Json& value,
                                                                       std::string_view key);

// A commit id: exactly 40 or 64 hexadecimal digits of either case, as written.
// "GitHub commit was missing {key}." when it is no string, "GitHub returned an
// unexpected commit identity." for any other text.
std::expected<std::string, std::string> sha(const Json& value, std::string_view key);

// The boolean; "GitHub response was missing {key}." otherwise.
std::expected<bool, std::string> flag(const Json& value, std::string_view key);

// The array `{key}.nodes` (never null); "GitHub response was missing {key}
// nodes." unless that is an array.
std::expected<const Json*, std::string> nodes(const Json& value, std::string_view key);

// True when `{key}.pageInfo.hasNextPage` is false; "GitHub response was
// missing {key} pagination." unless it is a boolean.
std::expected<bool, std::string> complete(const Json& value, std::string_view key);

}  // namespace quorvanta::hosting::pr_details
