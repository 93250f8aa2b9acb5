#pragma once
// The stash list and the checks every stash command makes before it acts:
// the refusals for bare and busy repositories, and that a stash reference
// still names the commit the interface showed for it.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string_view>
#include <vector>

#include "repository/records.hpp"
#include "repository/repository_error.hpp"
#include "stash_actions/stash_entry.hpp"

namespace quorvanta::stash_actions {

using StashList = std::vector<StashEntry>;

// Whether a command only reads the stashes or changes them; only a change is
// refused while a Git operation is in progress.
enum class StashAccess { Read, Change };

// Opens the repository and makes the refusals that apply to the access.
std::expected<repository::RepositorySummary, RepositoryError> open_for_stashes(
    const std::filesystem::path& path, StashAccess access);

// Opens the repository and lists its stashes, newest first.
std::expected<StashList, RepositoryError> list_stashes(const std::filesystem::path& path);

// The list of an opened repository.
std::expected<StashList, RepositoryError> read_stash_list(
    const repository::RepositorySummary& summary);

// The reference has the form "stash@{...}" and Git resolves it to exactly
// `expected_commit`.
std::expected<void, RepositoryError> verify_stash(const std::filesystem::path& repository,
                                                  std::string_view reference,
                                                  std::string_view expected_commit);

// Opens the repository and answers the listed entry with this reference and
// commit.
std::expected<StashEntry, RepositoryError> stash_entry(const std::filesystem::path& path,
                                                       std::string_view reference,
                                                       std::string_view expected_commit);

// N of "stash@{N}", an unsigned number with an optional "+".
std::expected<std::uint64_t, RepositoryError> stash_index(std::string_view reference);

}  // namespace quorvanta::stash_actions
