#pragma once
// The record text of the reference listing and its parsers.
//
// `git for-each-ref` is asked for one record per reference: the fields of a
// layout separated by U+001F and each record ended by a NUL byte (Git adds a
// line feed after it). Ending records with NUL keeps a line feed inside a
// field (an author name, say) from splitting a record. The library reference
// reader produces the same text and hands it to the same parsers.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "references/remote_tag.hpp"
#include "references/repository_reference.hpp"
#include "repository/repository_error.hpp"

namespace quorvanta::references {

using repository::RepositoryError;

// The `--format=` arguments of the three layouts.
std::string remote_branch_format();  // 7 fields
std::string local_branch_format();   // 7 fields
std::string tag_format();            // 12 fields

// The records of a listing, each cut into its fields.
std::vector<std::vector<std::string_view>> split_records(std::string_view text);

// Ahead and behind of a local branch target against its upstream's target.
using AheadBehind = std::pair<std::uint32_t, std::uint32_t>;
using CountingFunction = std::function<std::expected<AheadBehind, RepositoryError>(
    std::string_view local_target, std::optional<std::string_view> upstream_target)>;

// The remote-tracking branches of a remote-branch listing, symbolic ones left out.
std::expected<std::vector<RepositoryReference>, RepositoryError> parse_remote_branch_records(
    std::string_view text);

// The local branches of a local-branch listing; upstream targets are looked
// up among the remote branches and the local branches themselves. Up to
// `concurrent_counts` calls of `count` run at once, so a counting function
// that runs Git must be safe to call from several threads.
std::expected<std::vector<RepositoryReference>, RepositoryError> parse_reference_records_with_counts(
    ReferenceKind kind, std::string_view text, const std::vector<RepositoryReference>& remote_branches,
    const CountingFunction& count, std::size_t concurrent_counts = 1);

// Tag objects whose tag points at another tag object: the inner tag's id to
// the object that peeling ends at, as `<id>^{}` names it.
using NestedTagTargets = std::unordered_map<std::string, std::string>;

// The inner tag ids of a tag listing's tags of tags, which `NestedTagTargets`
// has to answer.
std::vector<std::string> nested_tag_ids(std::string_view text);

// The tags of a tag listing, with the remotes that carry each at the same
// commit. A tag of a tag is peeled through `nested` to its commit, as Git's
// own decorations peel it.
std::expected<std::vector<RepositoryReference>, RepositoryError> parse_tag_records(
    std::string_view text, const RemoteTagMap& remote_tags, const NestedTagTargets& nested = {});

// Field conversions.
std::optional<std::int64_t> parse_unix_timestamp(std::string_view text);
std::optional<std::string> non_empty(std::string_view text);
// Trimmed, then every leading "<" and trailing ">" removed; none when empty.
std::optional<std::string> clean_email(std::string_view text);

struct CommitHeadMetadata {
  std::optional<std::int64_t> authored_at;
  std::optional<std::string> author_name;
  std::optional<std::string> author_email;
};
CommitHeadMetadata commit_head_metadata(std::string_view date, std::string_view name,
                                        std::string_view email);

struct TagMetadata {
  std::optional<std::int64_t> created_at;
  std::optional<std::string> author_name;
  std::optional<std::string> author_email;

  // Field by field: the primary's value when present, else the fallback's.
  static TagMetadata with_fallback(TagMetadata primary, TagMetadata fallback);
};

}  // namespace quorvanta::references
