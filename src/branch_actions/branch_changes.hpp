#pragma once
// Single commands that change one local branch: creating it at a start point
// (and switching to it when the start point is HEAD's commit), moving an
// existing branch to another commit, and renaming a branch that still points
// where the user saw it. Creation and reset can be undone; a rename records
// nothing. Blocking: they run Git.

#include <filesystem>
#include <string_view>

#include "branch_actions/checkout.hpp"
#include "branch_actions/checks.hpp"

namespace quorvanta::branch_actions {

Result<BranchCheckoutResult> create_branch(const std::filesystem::path& path,
                                           std::string_view branch, std::string_view start_point);

Result<RepositorySummary> reset_existing_branch(const std::filesystem::path& path,
                                                std::string_view branch,
                                                std::string_view start_point);

Result<RepositorySummary> rename_branch(const std::filesystem::path& path, std::string_view branch,
                                        std::string_view new_branch,
                                        std::string_view expected_target);

}  // namespace quorvanta::branch_actions
