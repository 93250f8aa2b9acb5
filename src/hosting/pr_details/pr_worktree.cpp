/*
 * Turns a pull request into a local worktree in a fixed order: open the clone, check the request,
 * pick the remote that names the slug, fetch the pull request's head, compare it with the
 * requested commit, and create the worktree through the locked store. A step that fails returns
 * its message at once, and the later steps do not run. FETCH_HEAD carries the result from the
 * fetch to the comparison, so no other fetch may come between them.
 */
#include "hosting/pr_details/pr_worktree.hpp"

#include <fmt/format.h>

#include "git_command/git_command.hpp"
#include "hosting/pr_details/remote_match.hpp"
#include "repository/clone.hpp"
#include "repository/inspection.hpp"
#include "repository/worktrees.hpp"
#include "support/failure.hpp"
#include "support/utf8.hpp"

namespace quorvanta::hosting::pr_details {
namespace {

using support::failure;

std::unexpected<std::string> failure(const repository::RepositoryError& error) {
  return std::unexpected(error.message());
}

// The first remote, in the summary's order, whose fetch URL names the slug.
std::optional<std::string> matching_remote(const repository::RepositorySummary& summary,
                                           std::string_view slug) {
  for (const auto& remote : summary.remotes) {
    if (remote.fetch_url && remote_matches(*remote.fetch_url, slug)) return remote.name;
  }
  return std::nullopt;
}

}  // namespace

std::expected<repository::OpenRepositoryPayload, std::string> create_hosting_pr_worktree(
    support::PoisonableMutex<repository::RepositoryStore>& store, const PrWorktreeRequest& request,
    const git_command::CancellableRunLimits& limits) {
  auto summary = repository::open_repository(request.path);
  if (!summary) return failure(summary.error());
  // The whole request is checked before the fetch, so a refused one fetches nothing.
  if (auto checked = repository::check_worktree_request(request.path, request.parent,
                                                        request.directory_name, request.head_sha,
                                                        std::nullopt, request.new_branch);
      !checked) {
    return failure(checked.error());
  }
  const auto remote = matching_remote(*summary, request.slug);
  if (!remote) return failure("Open a local repository with a matching GitHub fetch remote first.");

  // The `--` ends the options, so the remote's name cannot be read as one. The refspec has no
  // destination, so the fetched commit is read from FETCH_HEAD; number 7 asks for
  // refs/pull/7/head.
  const std::vector<std::string> fetch = {"fetch", "--no-tags", "--", *remote,
                                          fmt::format("refs/pull/{}/head", request.number)};
  // The user's own action: the fetch keeps Git's behaviour, as their Fetch does.
  if (auto fetched = git_command::run_cancellable_operation(request.path, fetch, false, limits);
      !fetched) {
    return failure(fetched.error());
  }
  // `^{commit}` peels the name to a commit, and --verify makes rev-parse fail unless it gets
  // exactly one object.
  auto verified = git_command::checked_output_with_env(
      request.path, {"rev-parse", "--verify", "FETCH_HEAD^{commit}"}, {});
  if (!verified) return failure(verified.error());
  const auto fetched_head = support::utf8::decode_lossy(verified->stdout_bytes);
  // The trim drops the newline that rev-parse prints after the id.
  if (support::utf8::trim(fetched_head) != request.head_sha) {
    return failure(
        "The pull request changed while opening its worktree. Refresh the details and try again.");
  }

  // Taken only now, so that other users of the store do not wait for the network.
  auto locked = store.lock();
  if (locked.was_poisoned()) return failure("Could not read repositories.");
  auto created = locked->create_worktree(request.path, request.parent, request.directory_name,
                                         request.head_sha, std::nullopt, request.new_branch);
  if (!created) return failure(created.error());
  return std::move(*created);
}

}  // namespace quorvanta::hosting::pr_details
