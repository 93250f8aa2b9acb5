#pragma once
// Tag pushes without a plan: one local tag, every tag created in the last
// hour that the remote does not list yet, and the deletion of a tag on a
// remote. Also the individual tag push sequence, one Git push per tag with
// the exact object validated, which the push of a commit's tags shares.
// Every change of a remote records the remote barrier and marks the
// repository's cached remote tags for refresh.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "remote_actions/shared.hpp"

namespace quorvanta::remote_actions {

inline constexpr std::uint64_t kRecentTagWindowSeconds = 3600;

// A tag and the object its local reference holds.
struct TagPushTarget {
  std::string name;    // without refs/tags/
  std::string object;  // the tag object of an annotated tag, else the commit
  bool operator==(const TagPushTarget&) const = default;
};
Json write_json(const TagPushTarget& target);

// A local tag the recent-tag push considers.
struct LocalTagCandidate {
  std::string name;
  std::optional<std::uint64_t> created;  // seconds since the epoch, none when unknown
  bool operator==(const LocalTagCandidate&) const = default;
};

enum class PushTagMode { Recent };
inline constexpr std::array<std::string_view, 1> kPushTagModeNames = {"recent"};

// What the recent-tag push would publish, for the user to review first: the
// normalised remote and each tag with the exact object it would push.
struct ScopedTagPushPlan {
  std::uint32_t contract_version = repository::kContractVersion;
  std::string remote;
  std::vector<TagPushTarget> tags;
};
Json write_json(const ScopedTagPushPlan& plan);

Result<RemoteActionResult> push_tag(const std::filesystem::path& path, std::string_view tag,
                                    const std::optional<std::string>& remote);
Result<ScopedTagPushPlan> plan_scoped_tag_push(const std::filesystem::path& path,
                                               std::string_view remote);
// With `expected`, pushes only when the tags to push are still exactly the
// reviewed ones; otherwise refuses and pushes nothing.
Result<RemoteActionResult> push_scoped_tags(
    const std::filesystem::path& path, std::string_view remote,
    const std::optional<ScopedTagPushPlan>& expected = std::nullopt);
Result<RemoteActionResult> delete_remote_tag(const std::filesystem::path& path,
                                             std::string_view tag, std::string_view remote);

// Local tags created within the last hour (or dated in the future), in Git's
// listing order.
Result<std::vector<LocalTagCandidate>> scoped_local_tags(const std::filesystem::path& repository);

// One line of `for-each-ref --format=%(refname:strip=2)%09%(objectname)%09%(creatordate:unix)`:
// the creation time is the later of Git's creator date and the modification
// time of the loose reference file under `common_directory`. None for a line
// that names no tag.
std::optional<LocalTagCandidate> local_tag_candidates(std::string_view line,
                                                      const std::filesystem::path& common_directory);

// Records the remote barrier, then pushes each target's exact object, in
// order, marking the remote-tag cache after every attempt. The first failure
// ends the sequence with how many pushes completed. Answers the pushes'
// output, one line feed between them.
Result<std::string> push_tag_targets_individually(const std::filesystem::path& repository,
                                                  std::string_view remote,
                                                  const std::vector<TagPushTarget>& targets);

}  // namespace quorvanta::remote_actions
