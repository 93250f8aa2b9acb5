#pragma once
// One stash as the sidebar lists it, and the reading of one line of the
// `git stash list` output that describes it.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "repository/repository_error.hpp"
#include "support/json.hpp"

namespace quorvanta::stash_actions {

using repository::RepositoryError;

struct StashEntry {
  std::string reference;  // "stash@{N}", N from 0 for the newest
  std::string commit;
  std::optional<std::string> base_commit;        // the stash commit's first parent
  std::optional<std::string> graph_base_commit;  // base_commit carried past rebases
  std::string message;
  std::uint64_t created_at = 0;  // committer time, seconds since the epoch

  friend bool operator==(const StashEntry&, const StashEntry&) = default;
};

void to_json(Json& json, const StashEntry& entry);

// The list format: reference, commit, parents, committer time and subject,
// separated by U+001F.
inline constexpr char kFieldSeparator = '\x1f';
inline constexpr std::string_view kListFormat = "--format=%gd\x1f%H\x1f%P\x1f%ct\x1f%gs";

// One entry from one line in the list format; the subject keeps any further
// separators.
std::expected<StashEntry, RepositoryError> parse_stash_entry(std::string_view line);

// A committer time: digits with an optional leading "+", fitting 64 bits.
// Failures are the number texts the list reports after "invalid stash
// timestamp: ".
std::expected<std::uint64_t, std::string> parse_timestamp(std::string_view text);

}  // namespace quorvanta::stash_actions
