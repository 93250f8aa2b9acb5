#pragma once
// The worktree code's reading of a finished Git run: a non-zero exit is the
// GitFailed error with Git's trimmed standard error.

#include <expected>
#include <string>

#include "git_command/git_command.hpp"
#include "support/utf8.hpp"

namespace quorvanta::repository::detail {

inline std::string trimmed_text(std::string_view bytes) {
  return std::string(support::utf8::trim(support::utf8::decode_lossy(bytes)));
}

inline std::expected<void, RepositoryError> exited_cleanly(
    const std::expected<git_command::ProcessOutput, RepositoryError>& output) {
  if (!output) return std::unexpected(output.error());
  if (!output->status.success())
    return std::unexpected(RepositoryError::git_failed(trimmed_text(output->stderr_bytes)));
  return {};
}

}  // namespace quorvanta::repository::detail
