#pragma once
// Resetting the current branch (or a detached HEAD) to a chosen commit: the
// plan shows what leaves the branch and how to come back by hand; the execute
// runs `git reset` in the chosen mode. No undo entry, no stash.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "commit_details/changed_files.hpp"
#include "history_actions/readers.hpp"
#include "history_actions/records.hpp"
#include "support/json.hpp"

namespace quorvanta::history_actions {

class ResetMode {
 public:
  enum Value { Soft, Mixed, Hard };

  ResetMode(Value value) : value_(value) {}
  [[nodiscard]] Value value() const { return value_; }
  // "--soft", "--mixed" or "--hard".
  [[nodiscard]] std::string_view git_option() const;

  // The variant name ("soft", "mixed", "hard"), or an object whose single key
  // is the name and whose value is null.
  static std::expected<ResetMode, std::string> from_json(const Json& value);

 private:
  Value value_;
};

struct ResetPlan {
  std::string target;
  std::string head;
  std::string subject;
  std::vector<ResetCommit> commits;  // newest first
  std::vector<commit_details::files::ChangedFile> files;
  std::uint64_t additions = 0;
  std::uint64_t deletions = 0;
  std::vector<std::string> dirty_paths;
  // Untracked files every mode leaves in place (those the target does not hold).
  std::vector<std::string> kept_untracked_paths;
  bool target_reachable_from_head = false;
  std::string recovery_command;
};

Json to_json(const ResetPlan& plan);

Result<ResetPlan> plan_reset(const std::filesystem::path& path, std::string_view target);
Result<HistoryActionResult> execute_reset(const std::filesystem::path& path,
                                          std::string_view target, std::string_view expected_head,
                                          ResetMode mode);

// The untracked files a reset to `target` leaves alone, hard mode included:
// those where the target holds no tracked file.
Result<std::vector<std::string>> kept_untracked_paths(const std::filesystem::path& repository,
                                                      std::string_view target);

// The commits reachable from `head` and not from `target`, newest first.
Result<std::vector<ResetCommit>> reset_commits(const std::filesystem::path& repository,
                                               std::string_view head, std::string_view target);

}  // namespace quorvanta::history_actions
