#pragma once
// Renaming the newest stash entry drops it and stores its commit again under
// the new message; in between, a reference keeps the commit. A program
// stopped there leaves the commit out of the stash list: the next stash read
// puts it back.
//
// A reference arrives by fetch or clone as easily as this program writes it,
// so the reference alone proves nothing: before the reference is set, the
// commit and the message are recorded in the repository's own state folder
// (`<common Git directory>/quorvanta`, which no fetch or clone writes), and
// only a reference naming the recorded commit is restored. Any other is left
// where it is, and the decline logged.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "repository/records.hpp"
#include "repository/repository_error.hpp"

namespace quorvanta::stash_actions {

inline constexpr std::string_view kRenameKeeper = "refs/quorvanta/stash-rename";

// The record of the rename under way in the repository whose common Git
// directory is given.
std::filesystem::path rename_record_path(const std::filesystem::path& common_directory);

// Records the commit and the message, then points the keeping reference at
// the commit (a logged Git operation).
std::expected<void, repository::RepositoryError> keep_for_rename(
    const repository::RepositorySummary& summary, const std::string& commit,
    const std::string& message);

// Deletes the keeping reference only while it still names `commit` (a
// logged Git operation), then the record while it names `commit`. A
// reference moved meanwhile stays, with its record.
void stop_keeping(const repository::RepositorySummary& summary, const std::string& commit);

// Stores the kept commit again when the stash list lacks it, under the
// recorded message, and deletes the keeping reference while it still names
// that commit. Runs no program the repository names; nothing to do without
// the reference; a reference without a record naming its commit is declined.
std::expected<void, repository::RepositoryError> restore_stopped_rename(
    const repository::RepositorySummary& summary);

}  // namespace quorvanta::stash_actions
