// The branch and remote names a new worktree is made from. A name that begins
// with "-" is refused outright: Git would read it as one of its options.

#include <fmt/format.h>

#include <algorithm>

#include "git_command/git_command.hpp"
#include "repository/inspection.hpp"
#include "repository/inspection_readers.hpp"
#include "repository/worktrees.hpp"
#include "support/argument_text.hpp"
#include "support/utf8.hpp"

namespace quorvanta::repository {
namespace {

RepositoryError option_like(std::string_view what) {
  return RepositoryError::refused(
      fmt::format("enter a {} name that does not begin with \"-\"", what));
}

}  // namespace

std::expected<std::string, RepositoryError> clean_worktree_remote(std::string_view remote) {
  const std::string trimmed(support::utf8::trim(remote));
  if (trimmed.empty()) return std::unexpected(RepositoryError::refused("enter a remote name"));
  if (support::utf8::contains_whitespace(trimmed) ||
      support::argument_text::breaks_lines(trimmed)) {
    return std::unexpected(
        RepositoryError::refused(fmt::format("invalid remote name `{}`", trimmed)));
  }
  if (trimmed.starts_with('-')) return std::unexpected(option_like("remote"));
  return trimmed;
}

std::expected<std::string, RepositoryError> clean_worktree_branch(std::string_view branch) {
  const std::string trimmed(support::utf8::trim(branch));
  if (trimmed.empty()) return std::unexpected(RepositoryError::refused("enter a branch name"));
  if (trimmed.starts_with('-')) return std::unexpected(option_like("branch"));
  if (auto refusal = support::argument_text::line_breaking(trimmed, "branch names")) {
    return std::unexpected(RepositoryError::refused(std::move(*refusal)));
  }
  return trimmed;
}

std::expected<void, RepositoryError> check_worktree_branch_name(
    const std::filesystem::path& repository, const std::string& branch) {
  // check-ref-format takes no "--"; the name cannot begin with "-" here.
  auto output =
      git_command::output_with_env(repository, {"check-ref-format", "--branch", branch}, {});
  if (!output) return std::unexpected(std::move(output.error()));
  if (!output->status.success()) {
    return std::unexpected(
        RepositoryError::refused(fmt::format("invalid branch name `{}`", branch)));
  }
  return {};
}

std::expected<void, RepositoryError> check_configured_remote(
    const std::filesystem::path& repository, const std::string& remote) {
  auto listed = git_output(repository, {"remote"});
  if (!listed) return std::unexpected(std::move(listed.error()));
  const auto names = inspection::output_lines(*listed);
  if (std::ranges::find(names, std::string_view(remote)) == names.end()) {
    return std::unexpected(RepositoryError::refused(
        fmt::format("remote `{}` is not configured in this repository", remote)));
  }
  return {};
}

std::vector<std::string> worktree_add_arguments(const std::string& destination,
                                                const std::string& branch,
                                                const std::optional<std::string>& remote,
                                                const std::optional<std::string>& new_branch,
                                                bool local_branch_exists) {
  std::vector<std::string> arguments = {"worktree", "add"};
  std::string start = branch;
  if (remote && !new_branch && !local_branch_exists) {
    arguments.insert(arguments.end(), {"--track", "-b", branch});
    start = *remote + "/" + branch;
  } else if (new_branch) {
    arguments.insert(arguments.end(), {"--no-track", "-b", *new_branch});
    if (remote) start = *remote + "/" + branch;
  }
  arguments.insert(arguments.end(), {"--", destination, std::move(start)});
  return arguments;
}

}  // namespace quorvanta::repository
