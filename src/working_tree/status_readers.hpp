#pragma once
// Readers of Git's status outputs: porcelain v2 and v1 with -z, the gitlink
// entries of `ls-files --stage -z` and `diff --numstat` lines. They only parse;
// nothing here runs Git.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "repository/repository_error.hpp"
#include "working_tree/status_entry.hpp"

namespace quorvanta::working_tree::status {

// Entries in record order; the first malformed record fails with
// "unexpected working-tree status record: " and the record.
std::expected<std::vector<WorkingTreeEntry>, repository::RepositoryError> parse_porcelain_v2(
    std::string_view output);

// As above, with what the records say of the index (IndexSides): an untracked
// path has no entry; a changed one ("1" and "2" records) has its index mode and
// id when the mode is a file's or a link's, none when it was deleted from the
// index. Unmerged paths, gitlinks and intent-to-add entries (which porcelain v2
// shows with mode 000000 though the index holds them) are not named.
struct PorcelainV2 {
  std::vector<WorkingTreeEntry> entries;
  IndexSides index;
};
std::expected<PorcelainV2, repository::RepositoryError> parse_porcelain_v2_with_index(
    std::string_view output);

// As above for porcelain v1; no entry is marked as a submodule.
std::expected<std::vector<WorkingTreeEntry>, repository::RepositoryError> parse_porcelain_v1(
    std::string_view output);

// The paths that `ls-files --stage -z` lists with the gitlink mode 160000.
std::unordered_set<std::string> gitlink_paths(std::string_view output);

// The NUL-separated, non-empty pieces of an output, each decoded lossily.
std::vector<std::string> nul_separated_paths(std::string_view output);

struct NumstatLine {
  std::string path;
  std::optional<std::uint32_t> additions;
  std::optional<std::uint32_t> deletions;
};

// The records of `git diff --numstat -z`: "<additions>\t<deletions>\t<path>",
// or for a rename or copy "<additions>\t<deletions>\t" followed by the old
// and the new path as items of their own (the record is the new path's). A
// count that is not a decimal 32-bit number (Git's "-" for binary files) is
// absent; a record with fewer than two tabs is skipped.
std::vector<NumstatLine> parse_numstat(std::string_view output);

}  // namespace quorvanta::working_tree::status
