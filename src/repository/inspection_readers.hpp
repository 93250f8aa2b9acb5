#pragma once
// Readers of the Git output that the repository inspection asks for. They
// take text that git_output already decoded and trimmed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "repository/records.hpp"

namespace quorvanta::repository::inspection {

// Lines ending at "\n", one "\r" before it dropped; empty text has no lines.
std::vector<std::string_view> output_lines(std::string_view text);

// What `rev-parse --is-bare-repository --absolute-git-dir --git-common-dir
// [--show-toplevel]` printed.
struct CorePathLines {
  bool bare = false;
  std::string git_directory;
  std::string common_directory;
  std::optional<std::string> top_level;
};

// The four-line form: "false", Git directory, common directory, top level.
std::optional<CorePathLines> read_worktree_core_paths(std::string_view text);
// The three-line form: "true" or "false", Git directory, common directory.
std::optional<CorePathLines> read_core_paths(std::string_view text);

struct ReferenceCounts {
  std::uint64_t branches = 0;
  std::uint64_t tags = 0;
};
// Counts the reference names under refs/heads/ and refs/tags/, one a line.
ReferenceCounts count_references(std::string_view text);

// `remote -v`: remotes in byte order of their names; for each kind of URL the
// last line listed wins. Lines of another shape are skipped.
std::vector<RemoteSummary> read_remotes(std::string_view text);

}  // namespace quorvanta::repository::inspection
