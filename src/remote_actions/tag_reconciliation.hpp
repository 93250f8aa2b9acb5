#pragma once
// Replacing local tags that a remote now advertises with other targets. A
// fetch leaves such tags alone and reports them as rejected; the query
// answers, per configured remote, which of them that remote advertises
// differently, and the reconciliation replaces one remote's tags in a single
// guarded reference transaction once the plan still holds and the remote's
// objects are present. Nothing is recorded in the undo journal.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "remote_actions/shared.hpp"

namespace quorvanta::remote_actions {

inline constexpr std::size_t kMaxRejectedTags = 1000;
inline constexpr std::size_t kBatchArgumentLimit = 128;
inline constexpr std::size_t kBatchByteLimit = 8192;  // each argument counted as its length + 3
inline constexpr std::size_t kBatchArgumentMaxLength = kBatchByteLimit - 3;
inline constexpr std::string_view kTagReconciliationReflog =
    "Quorvanta: reconcile tags with upstream";

struct ChangedTag {
  std::string name;           // without refs/tags/
  std::string local_target;   // what the local reference holds itself
  std::string remote_target;  // what the remote advertises for it, never peeled
  bool operator==(const ChangedTag&) const = default;
};

struct TagReconciliationPlan {
  std::uint32_t contract_version = repository::kContractVersion;
  std::string remote;
  std::string fetch_url;
  std::vector<ChangedTag> tags;  // sorted by name, each once
  bool operator==(const TagReconciliationPlan&) const = default;
};
Json write_json(const TagReconciliationPlan& plan);

struct TagReconciliationPlans {
  std::vector<TagReconciliationPlan> plans;  // in the summary's order of remotes
};
Json write_json(const TagReconciliationPlans& plans);

Result<TagReconciliationPlans> query_changed_upstream_tags(const std::filesystem::path& path,
                                                           const std::vector<std::string>& names);

Result<RemoteActionResult> reconcile_upstream_tags(const std::filesystem::path& path,
                                                   const TagReconciliationPlan& plan);

// Contiguous runs of the arguments, in order, of at most 128 arguments and
// 8192 bytes each (an argument counting its length + 3); an argument longer
// than 8189 bytes is refused.
Result<std::vector<std::vector<std::string>>> tag_argument_batches(
    const std::vector<std::string>& arguments);

// The tag names `ls-remote --tags <remote>` lists, peeled entries left out.
Result<std::unordered_set<std::string>> remote_tag_names(const std::filesystem::path& repository,
                                                         std::string_view remote);

// Readers of the Git output the reconciliation asks for.

// Full reference name to the object it holds.
using TagTargets = std::unordered_map<std::string, std::string>;

// `for-each-ref --format=%(refname)%00%(objectname) refs/tags/`, keeping only
// the requested references.
Result<TagTargets> parse_local_tag_targets(std::string_view listing,
                                           const std::unordered_set<std::string>& requested);

// One remote's answer to `ls-remote --refs --tags` for one batch of
// references: appends each tag advertised with another target than the local
// one. `reported` holds the references this remote named in earlier batches.
Result<void> read_remote_tag_batch(std::string_view listing,
                                   const std::unordered_set<std::string>& batch,
                                   std::unordered_set<std::string>& reported,
                                   const TagTargets& local, std::vector<ChangedTag>& changed);

// `cat-file --batch-check=%(objectname) %(objecttype)` must name every object
// in order with a known type.
Result<void> verify_fetched_objects(std::string_view output,
                                    const std::vector<std::string>& objects);

// The names of `ls-remote --tags` output.
std::unordered_set<std::string> parse_remote_tag_names(std::string_view listing);

}  // namespace quorvanta::remote_actions
