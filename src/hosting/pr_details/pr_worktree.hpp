#pragma once
// A pull request's head checked out into a new worktree of a local clone: the
// head is fetched from the clone's own GitHub remote, proved to be the commit
// the user saw, and only then handed to the repository store, which creates
// the worktree at that commit and opens it as the current repository.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "git_command/cancellable.hpp"
#include "repository/records.hpp"
#include "repository/repository_store.hpp"
#include "support/poisonable_mutex.hpp"

namespace quorvanta::hosting::pr_details {

struct PrWorktreeRequest {
  std::filesystem::path path;  // the local clone, or one of its worktrees
  std::string slug;            // checked
  std::string head_sha;        // checked: 40 or 64 hexadecimal digits
  std::filesystem::path parent;
  std::string directory_name;
  std::optional<std::string> new_branch;
  std::uint64_t number = 0;    // checked: 1 to 2,147,483,647
};

// The store's lock is held only while the worktree is created.
std::expected<repository::OpenRepositoryPayload, std::string> create_hosting_pr_worktree(
    support::PoisonableMutex<repository::RepositoryStore>& store, const PrWorktreeRequest& request,
    const git_command::CancellableRunLimits& limits = {});

}  // namespace quorvanta::hosting::pr_details
