#pragma once
// Strict readers of GitHub's REST answers for a pull request and its changed
// files: the pull request must be the one the user saw, and each file's patch
// is shown only within the per-file and per-call byte limits.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "hosting/pr_files/records.hpp"
#include "support/json.hpp"

namespace quorvanta::hosting::pr_files {

// Patch text one call may show in all.
inline constexpr std::uint64_t kPatchBudget = 2'097'152;

// The commit id at the JSON pointer: exactly 40 or 64 hexadecimal digits of
// either case, as written.
std::expected<std::string, std::string> oid(const Json& value, std::string_view pointer);

struct PullRequestIdentity {
  std::string base_sha;
  std::uint64_t changed_files = 0;
};

// The pull request must be `number` of `slug` with the head `head_sha`.
std::expected<PullRequestIdentity, std::string> validate_identity(const Json& pull,
                                                                  std::string_view slug,
                                                                  std::uint64_t number,
                                                                  std::string_view head_sha);

// One element of a files page; a patch that is shown is charged to `budget`.
std::expected<PrFile, std::string> parse_file(const Json& element, std::uint64_t& budget);

}  // namespace quorvanta::hosting::pr_files
