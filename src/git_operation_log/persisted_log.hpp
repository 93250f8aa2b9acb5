#pragma once
// The file form of the operation log: {"version": 1, "entries": [...]}.

#include <deque>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "git_operation_log/git_operation_log.hpp"

namespace quorvanta::git_operation_log::detail {

// Reads the file's text; `version` and `entries` may be absent, unknown keys
// are ignored, and an entry may leave out `automatic` (false) and `completed` (true).
std::expected<std::vector<GitOperationLogEntry>, std::string> parse_persisted_log(
    std::string_view text);

// The file's text: version 1 and every entry, pretty-printed.
std::string serialize_persisted_log(const std::deque<GitOperationLogEntry>& entries);

}  // namespace quorvanta::git_operation_log::detail
