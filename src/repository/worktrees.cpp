#include "repository/worktrees.hpp"

#include <sys/stat.h>

#include "git_command/git_command.hpp"
#include "repository/detail/git_exit.hpp"
#include "repository/inspection.hpp"
#include "repository/path_parts.hpp"
#include "repository/worktree_list.hpp"
#include "support/utf8.hpp"
#include "tool_compatibility/version_gate.hpp"

namespace quorvanta::repository {
namespace {

namespace fs = std::filesystem;

// `worktree list --porcelain -z` arrived in Git 2.36.
bool offers_nul_listing(const tool_compatibility::Version& version) {
  return version.major > 2 || (version.major == 2 && version.minor >= 36);
}

std::string source_key(std::string_view branch) {
  return "branch." + std::string(branch) + ".quorvanta-source";
}

// `git worktree list --porcelain`, in the separated form this Git offers.
std::expected<std::vector<WorktreeSummary>, RepositoryError> read_listing(
    const fs::path& repository) {
  auto version = tool_compatibility::require_git_version();
  if (!version) return std::unexpected(RepositoryError::git_unavailable(version.error()));
  const auto separator =
      offers_nul_listing(*version) ? ListingSeparator::Nul : ListingSeparator::LineFeed;
  std::vector<std::string> arguments = {"worktree", "list", "--porcelain"};
  if (separator == ListingSeparator::Nul) arguments.emplace_back("-z");

  const auto output = git_command::output_with_env(repository, arguments, {});
  if (auto listed = detail::exited_cleanly(output); !listed) return std::unexpected(listed.error());
  return parse_worktree_list(output->stdout_bytes, separator);
}

bool metadata_readable(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

bool paths_refer_to_same_directory(const fs::path& left, const fs::path& right) {
  if (same_path(left, right)) return true;
  struct stat left_info {};
  struct stat right_info {};
  if (::stat(left.c_str(), &left_info) != 0 || ::stat(right.c_str(), &right_info) != 0) {
    return false;
  }
  return S_ISDIR(left_info.st_mode) && S_ISDIR(right_info.st_mode) &&
         left_info.st_dev == right_info.st_dev && left_info.st_ino == right_info.st_ino;
}

std::expected<std::vector<WorktreeSummary>, RepositoryError> list_worktrees(
    const fs::path& repository) {
  if (auto whole = refuse_nul_in_path(repository); !whole) return std::unexpected(whole.error());
  auto records = read_listing(repository);
  if (!records) return records;

  std::error_code error;
  fs::path canonical = fs::canonical(repository, error);
  if (error) canonical = repository;

  for (auto& record : *records) {
    if (paths_refer_to_same_directory(record.path, canonical)) record.path = canonical;
    record.stale = record.prunable && !metadata_readable(record.path);
    if (record.branch) {
      auto source = worktree_branch_source(repository, *record.branch);
      if (!source) return std::unexpected(std::move(source.error()));
      record.source_branch = std::move(*source);
    }
  }
  return records;
}

std::expected<std::optional<std::string>, RepositoryError> worktree_branch_source(
    const fs::path& repository, std::string_view branch) {
  auto output =
      git_command::output_with_env(repository, {"config", "--get", "--", source_key(branch)}, {});
  if (!output) return std::unexpected(std::move(output.error()));
  if (!output->status.success()) return std::nullopt;  // the key is not set
  auto source = detail::trimmed_text(output->stdout_bytes);
  if (source.empty()) return std::nullopt;
  return source;
}

std::expected<void, RepositoryError> set_worktree_branch_source(const fs::path& repository,
                                                                std::string_view branch,
                                                                std::string_view source) {
  const std::vector<std::string> arguments = {"config", "--", source_key(branch),
                                              std::string(source)};
  const auto output = git_command::output_with_env(repository, arguments, {});
  git_command::record_output_result(repository, arguments, output);
  return detail::exited_cleanly(output);
}

std::expected<bool, RepositoryError> local_worktree_branch_exists(const fs::path& repository,
                                                                  std::string_view branch) {
  // The name follows "refs/heads/", so it can never be read as an option.
  auto output = git_command::output_with_env(
      repository, {"rev-parse", "--verify", "--quiet", "refs/heads/" + std::string(branch)}, {});
  if (!output) return std::unexpected(std::move(output.error()));
  return output->status.success();
}

}  // namespace quorvanta::repository
