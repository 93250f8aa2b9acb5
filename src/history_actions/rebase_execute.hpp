#pragma once
// Carrying out the plain rebases that rebase_plans.hpp previews, inside the
// history-action auto-stash. A rebase that Git stops with the rebase still in
// progress (a conflict) is a pause, answered like a success with the
// repository in the rebase state; only a finished rebase records an undo entry.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "git_command/git_command.hpp"
#include "history_actions/readers.hpp"
#include "history_actions/records.hpp"

namespace quorvanta::history_actions {

Result<HistoryActionResult> execute_rebase(const std::filesystem::path& path,
                                           std::string_view target, std::string_view expected_head,
                                           std::string_view expected_target);
Result<HistoryActionResult> execute_rebase_branch(const std::filesystem::path& path,
                                                  std::string_view branch, std::string_view target,
                                                  std::string_view expected_head,
                                                  std::string_view expected_target);
Result<HistoryActionResult> execute_rebase_selection(const std::filesystem::path& path,
                                                     const std::vector<std::string>& commits,
                                                     std::string_view target,
                                                     std::string_view expected_head,
                                                     std::string_view expected_target,
                                                     std::string_view expected_branch);

// `git rebase <target id>` and `git rebase <target id> <branch>`: Git's output
// text when the rebase finished or paused.
Result<std::string> run_rebase_operation(const std::filesystem::path& repository,
                                         std::string_view target);
Result<std::string> run_rebase_branch_operation(const std::filesystem::path& repository,
                                                std::string_view target, std::string_view branch);

// Runs one rebase command line, enters it in the operation log and answers the
// finished process when Git exited with 0 or left the rebase in progress.
Result<git_command::ProcessOutput> run_rebase_arguments(const std::filesystem::path& repository,
                                                        const std::vector<std::string>& arguments);

}  // namespace quorvanta::history_actions
