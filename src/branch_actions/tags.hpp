#pragma once
// Local tags: creating a lightweight tag on the commit a revision names,
// renaming a tag that still points where the user saw it (one reference
// transaction), and deleting a tag guarded by its target. Creation and
// deletion can be undone; a rename records nothing. Bare repositories and
// repositories in the middle of an operation are accepted. Blocking.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "branch_actions/checks.hpp"

namespace quorvanta::branch_actions {

Result<RepositorySummary> create_tag(const std::filesystem::path& path, std::string_view tag,
                                     std::string_view target);

// Without `expected_target` the tag is renamed wherever it points now.
Result<RepositorySummary> rename_tag(const std::filesystem::path& path, std::string_view tag,
                                     std::string_view new_tag,
                                     const std::optional<std::string>& expected_target);

Result<RepositorySummary> delete_tag(const std::filesystem::path& path, std::string_view tag);

}  // namespace quorvanta::branch_actions
