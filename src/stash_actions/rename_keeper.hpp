#pragma once
// Renaming the newest stash entry drops it and stores its commit again under
// the new message; in between, a reference keeps the commit (and, in its log,
// the message it is to get). A program stopped there leaves the commit out of
// the stash list: the next stash read puts it back.

#include <expected>
#include <filesystem>
#include <string_view>

#include "repository/repository_error.hpp"

namespace quorvanta::stash_actions {

inline constexpr std::string_view kRenameKeeper = "refs/quorvanta/stash-rename";

// Stores the kept commit again when the stash list lacks it (under the
// message the rename was to give it, else its own subject) and deletes the
// keeping reference while it still names that commit. Runs no program the
// repository names; nothing to do without the reference.
std::expected<void, repository::RepositoryError> restore_stopped_rename(
    const std::filesystem::path& repository);

}  // namespace quorvanta::stash_actions
