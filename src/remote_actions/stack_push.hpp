#pragma once
// Publishing a stack of rebased branches in one atomic push with a lease per
// branch. The plan walks the selected branch's first-parent history back to
// the nearest branch already published on the remote (the root) and collects
// every branch on the way that has a remote-tracking counterpart there. The
// execution discovers the stack again, refuses unless it is exactly the plan
// the user reviewed, and pushes. Nothing here changes a local branch.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "remote_actions/shared.hpp"

namespace quorvanta::remote_actions {

inline constexpr std::size_t kStackHistoryLimit = 50'000;  // first-parent commits examined
inline constexpr std::size_t kStackBranchLimit = 100;      // branches pushed, the root excluded

struct StackPushBranch {
  std::string branch;         // short name
  std::string head;           // the local commit, which is pushed
  std::string remote_target;  // the fetched remote commit the lease expects
  bool operator==(const StackPushBranch&) const = default;
};

struct StackPushPlan {
  std::uint32_t contract_version = repository::kContractVersion;
  std::string branch;       // the selected (top) branch, as sent
  std::string remote;       // normalised
  std::string push_url;     // the remote's one push URL
  std::string root_branch;  // the published branch at which discovery stopped
  std::string root_target;
  std::vector<StackPushBranch> branches;  // from the root towards the selected branch
  bool operator==(const StackPushPlan&) const = default;
};
Json write_json(const StackPushPlan& plan);

// 40 or 64 hexadecimal digits, either case.
bool stack_oid(std::string_view text);

// Local branches and the selected remote's remote-tracking branches by short
// name, and the local branches by commit (names sorted in byte order).
struct StackBranchTables {
  std::unordered_map<std::string, std::string> local;
  std::unordered_map<std::string, std::string> remote_tracking;
  std::unordered_map<std::string, std::vector<std::string>> local_by_target;
};

// The one push URL of `remote get-url --push --all`; none, several or one
// beginning with "-" are refused.
Result<std::string> parse_stack_push_url(std::string_view listing);

// `for-each-ref --format=%(refname)%09%(objectname)` over refs/heads/ and the
// remote's refs/remotes/<remote>/; a later line for a name replaces an earlier.
Result<StackBranchTables> parse_stack_branch_tables(std::string_view listing,
                                                    std::string_view remote);

Result<StackPushPlan> plan_stack_push(const std::filesystem::path& path, std::string_view branch,
                                      std::string_view remote);

Result<RemoteActionResult> execute_stack_push(const std::filesystem::path& path,
                                              const StackPushPlan& expected);

// The push's arguments: one lease per branch, then the refspecs.
std::vector<std::string> stack_push_arguments(const StackPushPlan& plan);

}  // namespace quorvanta::remote_actions
