#pragma once
// The index file read straight from its bytes, for the two questions a
// checkout asks of it before Git runs: does it hold conflict entries, and
// what does it record for a few paths (object id, mode, stat data). A full
// `git ls-files` or `git diff-index` reads and hashes all of a large index
// for an answer that is nearly always "none".
//
// Only forms this reader knows are read: versions 2 to 4, without a split
// index. Anything else, or a file that does not add up (a count, a length,
// a path out of order), reads as unknown, and the caller asks Git.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "repository/records.hpp"

namespace quorvanta::branch_actions::index_entries {

// What Git recorded of the working-tree file when it last looked.
struct StatData {
  std::uint32_t ctime_seconds = 0;
  std::uint32_t ctime_nanoseconds = 0;
  std::uint32_t mtime_seconds = 0;
  std::uint32_t mtime_nanoseconds = 0;
  std::uint32_t device = 0;
  std::uint32_t inode = 0;
  std::uint32_t mode = 0;
  std::uint32_t user = 0;
  std::uint32_t group = 0;
  std::uint32_t size = 0;
  friend bool operator==(const StatData&, const StatData&) = default;
};

struct Entry {
  std::string path;
  unsigned stage = 0;
  std::string object_id;  // lowercase hexadecimal
  StatData stat;
  // Flags under which Git does not compare the file's stat data (assume
  // unchanged, skip worktree) or records no content yet (intent to add).
  bool stat_not_compared = false;
  bool intent_to_add = false;
};

struct Contents {
  bool has_conflicts = false;
  std::vector<Entry> wanted;  // the entries at the asked paths, in index order
  // The index file's own modification time: an entry whose file changed in
  // the same moment or later may differ with equal stat data ("racy").
  std::int64_t file_mtime_seconds = 0;
  std::int64_t file_mtime_nanoseconds = 0;
};

// The index of the summary's worktree, when this reader can tell which file
// Git reads (not while GIT_INDEX_FILE names another) and how long its object
// ids are (known from HEAD's commit id).
struct IndexFile {
  std::filesystem::path path;
  std::size_t object_id_bytes = 0;
};
std::optional<IndexFile> index_file_of(const repository::RepositorySummary& summary);

// Reads the index; `wanted` are paths sorted bytewise. A missing file is an
// empty index. None: a form this reader does not take.
std::optional<Contents> read(const IndexFile& index, const std::vector<std::string>& wanted = {});

// Whether the worktree's index holds conflict entries, read from the file
// where this reader can, else from `git ls-files --unmerged`. A failed Git
// run reads as none, as it does when a repository is opened.
bool has_conflicts(const repository::RepositorySummary& summary);

}  // namespace quorvanta::branch_actions::index_entries
