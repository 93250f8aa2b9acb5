#pragma once
// The commits an interrupted operation is applying, read from Git's state
// files and its log, and the merge drivers of the conflicted paths.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "repository/records.hpp"
#include "repository/repository_error.hpp"
#include "support/json.hpp"

namespace quorvanta::operation_recovery {

using repository::RepositoryError;

struct OperationRecoveryCommit {
  std::string id;
  std::string short_id;
  std::string author_name;
  std::string author_email;
  std::int64_t authored_at = 0;
  std::string subject;
  friend bool operator==(const OperationRecoveryCommit&, const OperationRecoveryCommit&) = default;
};
void to_json(Json& json, const OperationRecoveryCommit& commit);

struct OperationRecoveryMergeDriver {
  std::string path;
  std::string name;
  friend bool operator==(const OperationRecoveryMergeDriver&,
                         const OperationRecoveryMergeDriver&) = default;
};
void to_json(Json& json, const OperationRecoveryMergeDriver& driver);

// Full id, short id, author name, author email, author time and subject,
// separated by NUL bytes.
inline constexpr std::string_view kCommitFormat = "--format=%H%x00%h%x00%an%x00%ae%x00%at%x00%s";

// One commit from one line of that format; nothing for a line that does not
// hold six fields with a signed time.
std::optional<OperationRecoveryCommit> parse_commit_log(std::string_view line);

// The full object ids listed in one of Git's state files (MERGE_HEAD,
// REBASE_HEAD, CHERRY_PICK_HEAD, REVERT_HEAD); any other line is skipped, so
// nothing in the file reaches a Git command line as an option. No file: none.
std::expected<std::vector<std::string>, RepositoryError> state_head_ids(
    const std::filesystem::path& repository, std::string_view name);

std::expected<std::vector<OperationRecoveryCommit>, RepositoryError> commit_summary(
    const std::filesystem::path& repository, const std::string& revision);

std::expected<std::vector<OperationRecoveryCommit>, RepositoryError> state_head_commit(
    const std::filesystem::path& repository, std::string_view name);

std::expected<std::vector<OperationRecoveryCommit>, RepositoryError> operation_commits(
    const std::filesystem::path& repository, repository::RepositoryState state);

// The value after the last ":" of the first line of `git check-attr merge`
// output that has one; "text" and "unspecified" name no driver.
std::optional<std::string> merge_driver_name(std::string_view check_attr_output);

// The drivers of the paths that name one, in the order of the paths.
std::expected<std::vector<OperationRecoveryMergeDriver>, RepositoryError> merge_drivers(
    const std::filesystem::path& repository, const std::vector<std::string>& paths);

}  // namespace quorvanta::operation_recovery
