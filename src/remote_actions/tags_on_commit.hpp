#pragma once
// The tags on one commit, and their push to one remote: only the tags that
// some push destination of the remote lacks, or holds with another object,
// are pushed, one Git push per tag; the others are counted as skipped.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "remote_actions/shared.hpp"
#include "remote_actions/tag_push.hpp"

namespace quorvanta::remote_actions {

inline constexpr std::size_t kMaxTagsOnCommit = 100;

struct TagsOnCommitPlan {
  std::uint32_t contract_version = repository::kContractVersion;
  std::string commit;                // the full id as the caller gave it
  std::vector<TagPushTarget> tags;   // sorted by reference name, at most 100
};
Json write_json(const TagsOnCommitPlan& plan);

struct TagsOnCommitPushResult {
  RepositorySummary repository;  // opened again after the push
  std::string output;            // the pushes' output, empty when nothing was pushed
  std::uint64_t pushed_tags = 0;
  std::uint64_t skipped_tags = 0;  // every push destination had them already
};
std::expected<Json, std::string> write_json(const TagsOnCommitPushResult& result);

Result<TagsOnCommitPlan> query_tags_on_commit(const std::filesystem::path& path,
                                              std::string_view commit);

Result<TagsOnCommitPushResult> push_tags_on_commit(const std::filesystem::path& path,
                                                   const TagsOnCommitPlan& expected,
                                                   std::string_view remote);

// The tags, in the given order, that some push URL of the remote lacks or
// holds with another object.
Result<std::vector<TagPushTarget>> tags_missing_on_push_destinations(
    const std::filesystem::path& repository, std::string_view remote,
    const std::vector<TagPushTarget>& tags);

// Readers of the Git output these ask for.

// `for-each-ref --points-at=<commit> --format=%(refname:strip=2)%09%(objectname) refs/tags`;
// `check_name` refuses a tag name Git would not accept.
Result<std::vector<TagPushTarget>> parse_tags_on_commit(
    std::string_view listing, const std::function<Result<void>(std::string_view)>& check_name);

// One push destination's answer to `ls-remote --refs --tags` for the asked
// tag names: each name with the object the destination holds.
Result<std::unordered_map<std::string, std::string>> parse_destination_tags(
    std::string_view listing, const std::unordered_set<std::string>& asked);

}  // namespace quorvanta::remote_actions
