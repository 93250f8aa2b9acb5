#pragma once
// A branch's upstream: the query the upstream dialog shows (the current
// upstream, every remote-tracking branch and a proposal) and the change that
// sets or removes it. Setting works for a remote branch that has not been
// fetched or published yet by writing the two branch keys directly. Neither
// records an undo entry. Blocking: they run Git.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "branch_actions/checks.hpp"
#include "support/json.hpp"

namespace quorvanta::branch_actions {

struct BranchUpstream {
  std::string branch;
  std::string target;
  std::optional<std::string> upstream;  // "remote/branch", or a local branch's bare name
  std::optional<std::string> suggested_upstream;
  std::vector<std::string> remote_branches;  // "remote/branch", in Git's order
};

Json write_json(const BranchUpstream& upstream);

// The remote-tracking branches in `for-each-ref --format=%(refname)
// refs/remotes/` output, without their "refs/remotes/" prefix; a line of
// another shape fails the whole list.
Result<std::vector<std::string>> remote_branch_names(std::string_view for_each_ref_output);

// The remote to propose for a branch without an upstream: "origin" first,
// then the others by name; the first whose branch of the same name is listed,
// else the first remote, else none.
std::optional<std::string> suggested_upstream(const std::vector<repository::RemoteSummary>& remotes,
                                              std::string_view branch,
                                              const std::vector<std::string>& remote_branches);

Result<BranchUpstream> query_branch_upstream(const std::filesystem::path& path,
                                             std::string_view branch,
                                             std::string_view expected_target);

// A blank or absent upstream removes it; otherwise "remote/branch", split at
// the first slash after trimming.
Result<RepositorySummary> change_branch_upstream(const std::filesystem::path& path,
                                                 std::string_view branch,
                                                 const std::optional<std::string>& upstream,
                                                 std::string_view expected_target);

}  // namespace quorvanta::branch_actions
