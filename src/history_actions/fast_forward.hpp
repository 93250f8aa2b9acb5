#pragma once
// Moving the checked-out branch forward to a commit ahead of it, without a
// merge commit. The execute refuses local changes and records an undo entry.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "commit_details/changed_files.hpp"
#include "history_actions/readers.hpp"
#include "history_actions/records.hpp"
#include "support/json.hpp"

namespace quorvanta::history_actions {

struct FastForwardPlan {
  std::string target;
  std::string head;
  std::string branch;
  std::string subject;
  std::vector<RebaseCommit> commits;  // oldest first; empty unless possible
  std::vector<commit_details::files::ChangedFile> files;
  std::uint64_t additions = 0;
  std::uint64_t deletions = 0;
  std::vector<std::string> dirty_paths;
  bool fast_forward_possible = false;
};

Json to_json(const FastForwardPlan& plan);

Result<FastForwardPlan> plan_fast_forward(const std::filesystem::path& path,
                                          std::string_view target);
Result<HistoryActionResult> execute_fast_forward(const std::filesystem::path& path,
                                                 std::string_view target,
                                                 std::string_view expected_head,
                                                 std::string_view expected_target);

}  // namespace quorvanta::history_actions
