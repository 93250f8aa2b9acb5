#pragma once
// The questions every branch, tag, checkout, pull and push action asks before
// it changes anything: may the repository be changed, is a name valid, where
// does a reference point, is a remote configured, is one commit an ancestor
// of another, how many commits lie in a range. Also the two helpers that save
// and restore a key's local configuration values, and the automatic stash
// taken before a checkout.
//
// Every function runs `git -C <repository> ...` in the path of the summary
// that writable_repository (or repository::open_repository) answered, keeps
// no state and fails with a RepositoryError; its own refusals are Refused,
// so the user reads them as they are, and only Git's own failures read
// "Git failed: ". Blocking: they run Git.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "repository/records.hpp"
#include "repository/repository_error.hpp"

namespace quorvanta::branch_actions {

using repository::RepositoryError;
using repository::RepositorySummary;
template <typename T>
using Result = std::expected<T, RepositoryError>;

// Opens the repository and refuses a bare one ("bare repositories do not
// have a branch checkout"), then one with a Git operation in progress.
Result<RepositorySummary> writable_repository(const std::filesystem::path& path);

// Git's `check-ref-format --branch` decides; its message is the refusal.
Result<void> validate_branch_name(const std::filesystem::path& repository, std::string_view name);

// `refs/tags/<name>` must be a valid reference: "invalid tag name `{}`".
Result<void> validate_tag_name(const std::filesystem::path& repository, std::string_view name);

// A name for a tag to be made: as validate_tag_name, and not beginning with
// "-", which `git tag` refuses too (an existing tag of such a name may still
// be deleted or renamed away).
Result<void> validate_new_tag_name(const std::filesystem::path& repository, std::string_view name);

// The remote is one of the summary's remotes, compared byte for byte:
// "remote `{}` is not configured".
Result<void> validate_remote(const RepositorySummary& summary, std::string_view remote);

// The object id a reference or revision names, or none when Git cannot
// resolve it. An annotated tag answers the tag object, not its commit.
Result<std::optional<std::string>> optional_ref_target(const std::filesystem::path& repository,
                                                       std::string_view name);

// The full id of the commit the revision names; Git's message otherwise.
Result<std::string> resolve_commit(const std::filesystem::path& repository,
                                   std::string_view revision);

// Whether `ancestor` is reachable from `descendant` (a commit is its own
// ancestor). Anything but a yes or a no from Git is "Git could not compare
// the selected branches".
Result<bool> is_ancestor(const std::filesystem::path& repository, std::string_view ancestor,
                         std::string_view descendant);

// `rev-list --count <range>`, with the range written as "<from>..<to>". Its
// walk may stop early where commit dates run backwards (see
// counts_either_side); a single revision counts exactly.
Result<std::uint64_t> revision_count(const std::filesystem::path& repository,
                                     std::string_view range);

// The commits only `left` reaches and those only `right` reaches (both full
// commit ids), in one `rev-list --left-right --count left...right`: the
// commits both share are found through their merge bases, so commit dates
// that run backwards cannot end the walk early and overcount as they can for
// "left..right". Use this, not revision_count, for any "A..B" count.
struct SideCounts {
  std::uint64_t only_left = 0;
  std::uint64_t only_right = 0;
};
Result<SideCounts> counts_either_side(const std::filesystem::path& repository,
                                      const std::string& left, const std::string& right);

// The number Git printed: an optional "+" and decimal digits, at most 2^64-1;
// else "invalid revision count: {}" with the reason.
Result<std::uint64_t> parse_revision_count(std::string_view text);

// The key's values in the repository's own configuration, in order; empty
// when the key is not set.
Result<std::vector<std::string>> local_config_values(const std::filesystem::path& repository,
                                                     std::string_view key);

// `config --null` output cut into its NUL-terminated values.
Result<std::vector<std::string>> split_config_values(std::string_view bytes);

// Makes the key's local values exactly `values`, in order (none: unset).
// The unset and every added value are written to the Git operation log.
Result<void> restore_local_config_values(const std::filesystem::path& repository,
                                         std::string_view key,
                                         const std::vector<std::string>& values);

// Stashes every local change, untracked files included, when status reports
// any. Answers the new stash's commit id, or none when `refs/stash` did not
// move: Git can report changes that it then finds nothing to stash for (a
// submodule with changes of its own), and an older stash of the user's must
// never be mistaken for this one.
Result<std::optional<std::string>> auto_stash_with_message(const std::filesystem::path& repository,
                                                           std::string_view message);

}  // namespace quorvanta::branch_actions
