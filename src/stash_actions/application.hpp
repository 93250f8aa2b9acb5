#pragma once
// Acting on a stash the interface shows: apply it, pop it, drop it or give it
// a new message. Each command first checks that the reference still names the
// commit the interface listed, and answers with the refreshed list.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "stash_actions/stash_list.hpp"

namespace quorvanta::stash_actions {

// The files the stash touches, untracked ones included, without directories
// of the working tree.
std::expected<std::vector<std::string>, RepositoryError> stash_changed_paths(
    const std::filesystem::path& repository, const std::filesystem::path& worktree,
    std::string_view reference);

// Whether a failed indexed attempt may be cleaned up and retried without
// --index: only when the working tree was clean before it.
enum class IndexFallback { Forbidden, Allowed };

// Applies (or pops) the stash with its staged state. When Git says that the
// staged state cannot be restored and the fallback is allowed, resets the
// working tree, cleans it and applies without --index; a pop then drops the
// stash itself, once the reference still names `expected_commit`.
std::expected<void, RepositoryError> apply_stash_with_index_fallback(
    const std::filesystem::path& repository, std::string_view reference,
    std::string_view expected_commit, bool pop, IndexFallback fallback);

std::expected<StashList, RepositoryError> apply_stash(const std::filesystem::path& path,
                                                      std::string_view reference,
                                                      std::string_view expected_commit);
std::expected<StashList, RepositoryError> pop_stash(const std::filesystem::path& path,
                                                    std::string_view reference,
                                                    std::string_view expected_commit);
std::expected<StashList, RepositoryError> delete_stash(const std::filesystem::path& path,
                                                       std::string_view reference,
                                                       std::string_view expected_commit);
// Stores the commit again under the new message and drops its old entry.
std::expected<StashList, RepositoryError> rename_stash(const std::filesystem::path& path,
                                                       std::string_view reference,
                                                       std::string_view expected_commit,
                                                       std::string_view message);

}  // namespace quorvanta::stash_actions
