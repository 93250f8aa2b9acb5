#pragma once
// Splitting and joining PATH values the way the operating system reads them.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace quorvanta::support {

// The entries of a PATH value, empty ones included ("" gives one empty entry).
std::vector<std::string> split_search_path(std::string_view value);

// The entries joined with ":"; fails when an entry itself contains ":".
std::expected<std::string, std::string> join_search_path(const std::vector<std::string>& entries);

}  // namespace quorvanta::support
