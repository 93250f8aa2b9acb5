#pragma once
// Previews of a plain rebase onto a target: of HEAD, of a named local branch,
// and of a run of selected commits at the tip of the checked-out branch. The
// executions plan again with the same functions, so every rule here is also a
// rule of the execution.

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

enum class RebasePlanKind { AlreadyUpToDate, FastForward, Rebase };

struct RebasePlan {
  std::string target;
  std::string target_name;
  std::string head;
  std::string merge_base;
  std::string subject;
  RebasePlanKind kind = RebasePlanKind::Rebase;
  std::vector<RebaseCommit> commits;  // oldest first
  std::vector<commit_details::files::ChangedFile> files;
  std::uint64_t additions = 0;
  std::uint64_t deletions = 0;
  std::vector<std::string> dirty_paths;
};

Json to_json(const RebasePlan& plan);

inline constexpr std::size_t kMaxRebaseSelection = 500;

Result<RebasePlan> plan_rebase(const std::filesystem::path& path, std::string_view target);
Result<RebasePlan> plan_rebase_branch(const std::filesystem::path& path, std::string_view branch,
                                      std::string_view target);
Result<RebasePlan> plan_rebase_selection(const std::filesystem::path& path,
                                         const std::vector<std::string>& commits,
                                         std::string_view target);

// The plan of moving `head` onto `target` (already trimmed).
Result<RebasePlan> plan_rebase_source(const std::filesystem::path& repository,
                                      std::string_view head, std::string_view target);

// The tip of an existing local branch. A name that is not one (an option-like
// text, a revision expression, another kind of reference) is refused with
// "<name> is not a local branch".
Result<std::string> resolve_local_branch(const std::filesystem::path& repository,
                                         std::string_view branch);

}  // namespace quorvanta::history_actions
