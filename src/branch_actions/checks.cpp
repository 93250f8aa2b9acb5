#include "branch_actions/checks.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "branch_actions/index_entries.hpp"
#include "git_command/git_command.hpp"
#include "repository/inspection.hpp"
#include "support/argument_text.hpp"

namespace quorvanta::branch_actions {

Result<RepositorySummary> writable_repository(const std::filesystem::path& path) {
  // The unmerged paths are learnt from the index file's entries below, not
  // by a `git ls-files --unmerged` that reads and hashes all of it.
  auto summary = repository::open_repository(path, repository::UnmergedCheck::LeftToCaller);
  if (!summary) return summary;
  if (summary->is_bare) {
    return std::unexpected(
        RepositoryError::refused("bare repositories do not have a branch checkout"));
  }
  if (summary->repository_state == repository::RepositoryState::Clean &&
      index_entries::has_conflicts(*summary)) {
    summary->repository_state = repository::RepositoryState::Conflict;
  }
  if (summary->repository_state != repository::RepositoryState::Clean) {
    return std::unexpected(RepositoryError::refused(
        "finish or abort the current Git operation before switching branches"));
  }
  return summary;
}

Result<void> validate_branch_name(const std::filesystem::path& repository, std::string_view name) {
  // Git would see the name cut at a NUL, as a C string.
  if (auto refusal = support::argument_text::line_breaking(name, "branch names")) {
    return std::unexpected(RepositoryError::refused(std::move(*refusal)));
  }
  auto output =
      git_command::output_with_env(repository, {"check-ref-format", "--branch", std::string(name)}, {});
  if (!output) return std::unexpected(std::move(output.error()));
  if (output->status.success()) return {};
  return std::unexpected(RepositoryError::git_failed(
      git_command::combined_output_bytes(output->stdout_bytes, output->stderr_bytes)));
}

Result<void> validate_tag_name(const std::filesystem::path& repository, std::string_view name) {
  // Git would see the name cut at a NUL. (A tag always travels as its full
  // reference name, so a leading "-" is no option.)
  if (support::argument_text::breaks_lines(name)) {
    return std::unexpected(RepositoryError::refused(fmt::format("invalid tag name `{}`", name)));
  }
  auto output = git_command::output_with_env(
      repository, {"check-ref-format", fmt::format("refs/tags/{}", name)}, {});
  if (!output) return std::unexpected(std::move(output.error()));
  if (output->status.success()) return {};
  return std::unexpected(RepositoryError::refused(fmt::format("invalid tag name `{}`", name)));
}

Result<void> validate_new_tag_name(const std::filesystem::path& repository,
                                  std::string_view name) {
  if (name.starts_with('-')) {
    return std::unexpected(RepositoryError::refused(fmt::format("invalid tag name `{}`", name)));
  }
  return validate_tag_name(repository, name);
}

Result<void> validate_remote(const RepositorySummary& summary, std::string_view remote) {
  const bool configured = std::ranges::any_of(
      summary.remotes, [&](const repository::RemoteSummary& entry) { return entry.name == remote; });
  if (configured) return {};
  return std::unexpected(
      RepositoryError::refused(fmt::format("remote `{}` is not configured", remote)));
}

}  // namespace quorvanta::branch_actions
