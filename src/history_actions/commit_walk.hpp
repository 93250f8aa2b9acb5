#pragma once
// The commit walks the history rewrites are planned from: HEAD's first-parent
// line, and the commits of a range, each read with its parents and subject in
// one Git run.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "history_actions/readers.hpp"

namespace quorvanta::history_actions {

// One commit of a walk: its full id, its parents in Git's order and its
// subject line (maybe empty).
struct WalkedCommit {
  std::string id;
  std::vector<std::string> parents;
  std::string subject;
};

// The ids of HEAD's first-parent line, newest first (`head` at index 0).
Result<std::vector<std::string>> first_parent_line(const std::filesystem::path& repository,
                                                   std::string_view head);

// The newest `count` commits of that line, newest first.
Result<std::vector<WalkedCommit>> first_parent_commits(const std::filesystem::path& repository,
                                                       std::string_view head, std::size_t count);

// The commits reachable from `head` and not from `base`, oldest first.
Result<std::vector<WalkedCommit>> range_commits(const std::filesystem::path& repository,
                                                std::string_view base, std::string_view head);

// Records of "<id>\x1f<parents>\x1f<subject>" separated by NUL bytes.
Result<std::vector<WalkedCommit>> parse_walked_commits(std::string_view output);

// The only parent of a walked commit; a root or a merge commit is refused
// with "commit reordering requires commits with one parent".
Result<std::string> only_parent(const WalkedCommit& commit);

// The commits as a plan lists them.
std::vector<RebaseCommit> rebase_commit_list(const std::vector<WalkedCommit>& commits);

// The compact JSON array of the ids, the order the sequence editor applies.
std::string order_text(const std::vector<RebaseCommit>& commits);

}  // namespace quorvanta::history_actions
