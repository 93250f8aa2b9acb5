#pragma once
// Squashing two or more selected commits of the checked-out branch into one,
// inside the history-action auto-stash. A run that ends at HEAD is combined
// with a soft reset and one new commit; a run below HEAD is folded through the
// interactive-rebase engine and the final tree is checked to be unchanged.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "history_actions/readers.hpp"
#include "history_actions/records.hpp"

namespace quorvanta::history_actions {

// One commit of the selected run, newest first.
struct SquashCommit {
  std::string id;
  std::string subject;
};

Result<HistoryActionResult> squash_commits(const std::filesystem::path& path,
                                           const std::vector<std::string>& commits,
                                           std::string_view expected_head);

// The squash itself, between saving and restoring the local changes.
Result<HistoryActionResult> squash_commits_clean(const std::filesystem::path& path,
                                                 const std::vector<std::string>& commits,
                                                 std::string_view expected_head);

// The subjects of the older commits, oldest first, then the full message of
// the newest, each after a blank line; always ending in a line feed.
Result<std::string> squash_message(const std::filesystem::path& repository,
                                   const std::vector<SquashCommit>& commits);

}  // namespace quorvanta::history_actions
