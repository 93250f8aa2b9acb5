// Creating a worktree and opening it as a repository of the store.

#include <sys/stat.h>

#include "git_command/git_command.hpp"
#include "repository/clone.hpp"
#include "repository/detail/git_exit.hpp"
#include "repository/inspection.hpp"
#include "repository/kept_worktree_list.hpp"
#include "repository/repository_store.hpp"
#include "repository/worktrees.hpp"
#include "support/process.hpp"
#include "support/utf8.hpp"

namespace quorvanta::repository {
namespace {

namespace fs = std::filesystem;
using support::utf8::path_text;

}  // namespace

// The names as the user gave them: trimmed, present, not options; then as
// Git sees them: valid branch names and a remote the repository has.
std::expected<WorktreeRequest, RepositoryError> check_worktree_request(
    const fs::path& repository, const fs::path& parent, std::string_view directory_name,
    std::string_view branch, const std::optional<std::string>& remote,
    const std::optional<std::string>& new_branch) {
  if (auto whole = refuse_nul_in_path(repository); !whole) return std::unexpected(whole.error());
  auto destination = clone_target(parent, directory_name);
  if (!destination) return std::unexpected(std::move(destination.error()));
  struct stat info {};
  if (::stat(destination->c_str(), &info) == 0) {
    return std::unexpected(RepositoryError::refused("worktree destination already exists: " +
                                                    path_text(*destination)));
  }
  WorktreeRequest request{std::move(*destination), {}, {}, {}};
  auto cleaned_branch = clean_worktree_branch(branch);
  if (!cleaned_branch) return std::unexpected(std::move(cleaned_branch.error()));
  request.branch = std::move(*cleaned_branch);
  if (new_branch) {
    auto cleaned = clean_worktree_branch(*new_branch);
    if (!cleaned) return std::unexpected(std::move(cleaned.error()));
    request.new_branch = std::move(*cleaned);
  }
  if (remote) {
    auto cleaned = clean_worktree_remote(*remote);
    if (!cleaned) return std::unexpected(std::move(cleaned.error()));
    request.remote = std::move(*cleaned);
  }

  if (auto valid = check_worktree_branch_name(repository, request.branch); !valid)
    return std::unexpected(std::move(valid.error()));
  if (request.new_branch) {
    if (auto valid = check_worktree_branch_name(repository, *request.new_branch); !valid)
      return std::unexpected(std::move(valid.error()));
  }
  if (request.remote) {
    if (auto configured = check_configured_remote(repository, *request.remote); !configured)
      return std::unexpected(std::move(configured.error()));
  }
  return request;
}

std::expected<std::vector<WorktreeSummary>, RepositoryError> RepositoryStore::list_worktrees(
    const fs::path& path) {
  return kept_worktree_list(path);
}

std::expected<OpenRepositoryPayload, RepositoryError> RepositoryStore::create_worktree(
    const fs::path& path, const fs::path& parent, std::string_view directory_name,
    std::string_view branch, const std::optional<std::string>& remote,
    const std::optional<std::string>& new_branch) {
  auto names = check_worktree_request(path, parent, directory_name, branch, remote, new_branch);
  if (!names) return std::unexpected(std::move(names.error()));
  const auto& destination = names->destination;

  if (names->remote) {
    auto fetch = git_command::fetch_without_fetch_head();
    if (!fetch) return std::unexpected(std::move(fetch.error()));
    fetch->insert(fetch->end(), {"--", *names->remote,
                                 "+refs/heads/" + names->branch + ":refs/remotes/" +
                                     *names->remote + "/" + names->branch});
    auto fetched = git_command::output_with_env(path, *fetch, {});
    git_command::record_output_result(path, *fetch, fetched);
    if (auto done = detail::exited_cleanly(fetched); !done)
      return std::unexpected(std::move(done.error()));
  }

  auto local_exists = local_worktree_branch_exists(path, names->branch);
  if (!local_exists) return std::unexpected(std::move(local_exists.error()));
  const auto add = worktree_add_arguments(path_text(destination), names->branch, names->remote,
                                          names->new_branch, *local_exists);
  if (auto added = detail::exited_cleanly(git_command::output_operation(path, add)); !added)
    return std::unexpected(std::move(added.error()));

  if (names->new_branch && *local_exists) {
    if (auto recorded = set_worktree_branch_source(path, *names->new_branch, names->branch);
        !recorded) {
      return std::unexpected(std::move(recorded.error()));
    }
  }

  std::error_code error;
  const auto canonical = fs::canonical(destination, error);
  if (error) {
    return std::unexpected(RepositoryError::refused(support::system_error_text(error.value())));
  }
  return open(canonical);
}

}  // namespace quorvanta::repository
