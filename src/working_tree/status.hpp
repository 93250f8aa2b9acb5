#pragma once
// The working-tree status: every changed, untracked, conflicted and (for the
// path actions) ignored path, with line counts where they are asked for.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "repository/repository_error.hpp"
#include "working_tree/status_entry.hpp"

namespace quorvanta::working_tree::status {

using repository::RepositoryError;
using Entries = std::vector<WorkingTreeEntry>;
using NumstatMap =
    std::unordered_map<std::string, std::pair<std::optional<std::uint32_t>, std::optional<std::uint32_t>>>;

// Entries with staged and unstaged line counts; untracked files are counted
// below `worktree` when one is given.
std::expected<Entries, RepositoryError> query_status_entries(
    const std::filesystem::path& repository, const std::optional<std::filesystem::path>& worktree);

using EntryReader = std::function<std::expected<Entries, RepositoryError>(
    const std::filesystem::path& repository, const std::optional<std::filesystem::path>& worktree)>;

// The answer of the status command for the repository at `path`; only its
// fingerprint, marked unchanged, when that equals `known`. The entries are
// read by `read_entries` (a test's reader changes the repository as it reads).
std::expected<WorkingTreeStatusPayload, RepositoryError> query_working_tree_status(
    const std::string& path, std::uint64_t generation,
    const std::optional<std::string>& known = std::nullopt,
    const EntryReader& read_entries = query_status_entries);
// Git's reads are stopped when they make no progress
// (git_command/bounded_read.hpp), naming `suspect` when nothing else is found.
std::expected<Entries, RepositoryError> cli_status_entries(
    const std::filesystem::path& repository, const std::optional<std::filesystem::path>& worktree,
    const std::optional<std::string>& suspect = std::nullopt);

// The changed paths, without counts: porcelain v2, or porcelain v1 once v2 has
// failed and v1 worked (remembered in GIT_STATUS_V1_FALLBACK).
std::expected<Entries, RepositoryError> changed_entries_without_stats(
    const std::filesystem::path& repository, const std::optional<std::string>& suspect = std::nullopt);
// The changed paths followed by the ignored ones (a wholly ignored directory
// as one path ending with "/"), without counts.
std::expected<Entries, RepositoryError> status_entries_without_stats(
    const std::filesystem::path& repository);
// As status_entries_without_stats, with what the same Git runs said of the
// index (IndexSides; nothing when Git answered in the older format).
struct StatusWithIndex {
  Entries entries;
  IndexSides index;
};
std::expected<StatusWithIndex, RepositoryError> status_entries_with_index(
    const std::filesystem::path& repository);
// As status_entries_without_stats, with the staged and unstaged counts.
std::expected<Entries, RepositoryError> status_entries(const std::filesystem::path& repository);
// The changed paths from porcelain v1, gitlinks marked as submodules.
std::expected<Entries, RepositoryError> status_entries_v1(
    const std::filesystem::path& repository, const std::optional<std::string>& suspect = std::nullopt);

std::expected<void, RepositoryError> apply_diff_stats(
    const std::filesystem::path& repository, const std::optional<std::filesystem::path>& worktree,
    Entries& entries, const std::optional<std::string>& suspect = std::nullopt);
// One `git diff --numstat` run, `--cached` when asked; a later line wins.
std::expected<NumstatMap, RepositoryError> diff_numstat(
    const std::filesystem::path& repository, bool cached,
    const std::optional<std::string>& suspect = std::nullopt);

}  // namespace quorvanta::working_tree::status
