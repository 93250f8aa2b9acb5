#pragma once
// Commits that no reference reaches any more but a reflog still remembers
// (work left behind by a reset, an amend or a rebase), each with the first
// reflog entry Git prints for it.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "repository/repository_error.hpp"
#include "support/json.hpp"

namespace quorvanta::reflog {

using repository::RepositoryError;

struct ReflogEntry {
  std::string selector;  // full reference name and index, as Git's %gD
  std::string commit;
  std::string short_commit;
  std::string message;
  std::uint64_t created_at = 0;  // committer time
  std::string subject;            // the commit's own subject, as Git's %s

  friend bool operator==(const ReflogEntry&, const ReflogEntry&) = default;
};

void to_json(Json& json, const ReflogEntry& entry);

inline constexpr std::size_t kMaxEntries = 200;
inline constexpr int kReflogLinesRead = 2000;

// One line of the reflog listing: selector, commit, short commit, committer
// time and subject, separated by U+001F; the subject keeps further separators.
std::expected<ReflogEntry, RepositoryError> parse_reflog_entry(std::string_view line);

// At most kMaxEntries lost commits, one entry each, in Git's order.
std::expected<std::vector<ReflogEntry>, RepositoryError> list_reflog(
    const std::filesystem::path& path);

}  // namespace quorvanta::reflog
