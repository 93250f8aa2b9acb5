#pragma once
// The status entry of one selected file, read without a status of the whole
// tree: `git status` limited to the file's literal pathspec. A limited read
// cannot see a rename (its other side lies outside the pathspec), so an entry
// that could be one side of a rename (added, deleted, renamed or copied on
// either side) is read again from the whole status, as are repositories whose
// Git needs the porcelain v1 status.

#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "repository/repository_error.hpp"
#include "working_tree/status_entry.hpp"

namespace quorvanta::working_tree::patch {

// The entry whose path is exactly `file_path`, none for a clean or ignored file.
std::expected<std::optional<status::WorkingTreeEntry>, repository::RepositoryError>
changed_file_entry(const std::filesystem::path& repository, std::string_view file_path);

// Whether the limited read's entries answer as the whole status would: none
// of them could pair with a path outside the pathspec.
bool limited_entries_are_whole(const std::vector<status::WorkingTreeEntry>& entries);

}  // namespace quorvanta::working_tree::patch
