// Commands of a repository's worktrees: listing, creating, removing and
// pruning them, and moving uncommitted changes from one to another.

#include <optional>
#include <string>

#include "commands/areas.hpp"
#include "commands/frame.hpp"
#include "commands/record_answer.hpp"
#include "commands/registry.hpp"
#include "repository/repository_store.hpp"
#include "repository/worktrees.hpp"
#include "worktree_transfer/worktree_transfer.hpp"

namespace quorvanta::commands {
namespace {

using repository::RepositoryStore;

// The synchronous bodies: Git runs on the event-loop thread until it ends.
Answer remove_worktree(const std::string& path, const std::string& worktree_path) {
  // command_result turns the outcome of the repository call into an Answer, so both of these
  // functions can be registered directly, without a lambda around them.
  return command_result(repository::remove_worktree(path, worktree_path));
}

Answer prune_stale_worktree(const std::string& path, const std::string& worktree_path) {
  return command_result(repository::prune_stale_worktree(path, worktree_path));
}

}  // namespace

// The commands take three routes. Listing and creating go through the repository store, with its
// operation wrapper and record_answer; removing and pruning call the functions above directly;
// moving changes runs inside run_blocking and does not touch the store here.
void register_worktree_commands(CommandRegistry& registry) {
  registry.add(
      "list_worktrees",
      [](app_events::AppHandle& app, std::string path) -> Answer {
        return run_repository_store_operation(app, "list_worktrees", [&](RepositoryStore& store) {
          return record_answer(store.list_worktrees(path));
        });
      },
      "path");

  // Remote and newBranch may be absent and are passed on as empty optionals. The other four are
  // required strings matched by position, so their order must agree in the parameter list, the
  // store call and the name list.
  registry.add(
      "create_worktree",
      [](app_events::AppHandle& app, std::string path, std::string parent,
         std::string directory_name, std::string branch, std::optional<std::string> remote,
         std::optional<std::string> new_branch) -> Answer {
        return run_repository_store_operation(app, "create_worktree", [&](RepositoryStore& store) {
          return record_answer(
              store.create_worktree(path, parent, directory_name, branch, remote, new_branch));
        });
      },
      "path", "parent", "directoryName", "branch", "remote", "newBranch");

  // Both parameters are strings, so exchanging the two names would compile and make the worktree
  // path stand for the repository.
  registry.add("remove_worktree", remove_worktree, "path", "worktreePath");
  registry.add("prune_stale_worktree", prune_stale_worktree, "path", "worktreePath");

  registry.add(
      "move_worktree_changes",
      [](std::string path, std::string destination) -> Answer {
        return run_blocking([&] { return worktree_transfer::move_changes(path, destination); });
      },
      "path", "destination");
}

}  // namespace quorvanta::commands
