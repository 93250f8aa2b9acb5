/*
 * Decides whether changes can move between two worktrees by asking Git and changing nothing.
 * check_move opens both ends and compares their summaries first, then asks for the worktree list
 * and the status of each side. The first test that fails ends the check, so the later Git commands
 * do not run. require turns a yes-or-no answer into success or a refusal. The result describes the
 * moment of the check only, since no lock is held afterwards.
 */
#include "worktree_transfer/detail/move_checks.hpp"

#include <algorithm>

#include "git_command/git_command.hpp"
#include "repository/inspection.hpp"
#include "repository/path_parts.hpp"
#include "repository/worktrees.hpp"
#include "worktree_transfer/worktree_transfer.hpp"

namespace quorvanta::worktree_transfer::detail {
namespace {

namespace fs = std::filesystem;
using repository::RepositorySummary;
using repository::same_path;

// Linked worktrees have their own Git directories but share the common one, which shows that both
// belong to one repository. The same path on both ends is refused, as there would be nothing to
// move between.
bool related_worktrees(const RepositorySummary& source, const RepositorySummary& destination) {
  return !same_path(source.path, destination.path) && !source.is_bare && !destination.is_bare &&
         same_path(source.git_common_directory, destination.git_common_directory);
}

bool clean_state(const RepositorySummary& summary) {
  return summary.repository_state.value() == repository::RepositoryState::Clean;
}

// The destination has to appear in the list read from the source's repository. No match answers
// false; only a failed listing is an error.
std::expected<bool, RepositoryError> available_worktree(const RepositorySummary& source,
                                                        const RepositorySummary& destination) {
  auto worktrees = repository::list_worktrees(source.path);
  if (!worktrees) return std::unexpected(std::move(worktrees.error()));
  return std::ranges::any_of(*worktrees, [&](const repository::WorktreeSummary& worktree) {
    return same_path(worktree.path, destination.path) && !worktree.bare && !worktree.stale &&
           !worktree.prunable;
  });
}

// Any submodule, at any depth, has changes of its own.
std::expected<bool, RepositoryError> submodules_have_changes(const fs::path& worktree) {
  // The last argument is one shell command that Git runs in each submodule. --quiet drops the
  // "Entering" lines, which would make the output non-empty even without changes.
  auto output = git_command::run(worktree, {"submodule", "foreach", "--quiet", "--recursive",
                                            "git status --porcelain --untracked-files=all"});
  if (!output) return std::unexpected(std::move(output.error()));
  return !output->empty();
}

// Nothing when the check answered `wanted`; otherwise the failure text, or
// the check's own error.
std::expected<void, RepositoryError> require(std::expected<bool, RepositoryError> answer,
                                             bool wanted, std::string_view failure) {
  if (!answer) return std::unexpected(std::move(answer.error()));
  // A destination with changes answers true where false is wanted, so the refusal is returned.
  if (*answer != wanted) return std::unexpected(refusal(std::string(failure)));
  return {};
}

}  // namespace

// Porcelain output lists changed and untracked paths and is empty when there are none; ignored
// files do not count.
std::expected<bool, RepositoryError> has_changes(const fs::path& worktree) {
  auto output = git_command::run(worktree, {"status", "--porcelain", "--untracked-files=all"});
  if (!output) return std::unexpected(std::move(output.error()));
  return !output->empty();
}

std::expected<MoveEnds, RepositoryError> check_move(const fs::path& source,
                                                    const fs::path& destination) {
  auto source_summary = repository::open_repository(source);
  if (!source_summary) return std::unexpected(std::move(source_summary.error()));
  auto destination_summary = repository::open_repository(destination);
  if (!destination_summary) return std::unexpected(std::move(destination_summary.error()));
  MoveEnds ends{std::move(*source_summary), std::move(*destination_summary)};

  if (!related_worktrees(ends.source, ends.destination))
    return std::unexpected(refusal("Choose another worktree belonging to this repository."));
  if (!clean_state(ends.source) || !clean_state(ends.destination)) {
    return std::unexpected(
        refusal("Finish the current Git operation in both worktrees before moving changes."));
  }
  if (auto held = require(available_worktree(ends.source, ends.destination), true,
                          "The destination is not an available worktree of this repository.");
      !held) {
    return std::unexpected(std::move(held.error()));
  }
  if (auto held = require(has_changes(ends.destination.path), false,
                          "The destination worktree has uncommitted changes. Commit or stash "
                          "them before moving changes.");
      !held) {
    return std::unexpected(std::move(held.error()));
  }
  if (auto held =
          require(has_changes(ends.source.path), true, "There are no uncommitted changes to move.");
      !held) {
    return std::unexpected(std::move(held.error()));
  }
  // git stash does not take along work inside submodules, so such changes would stay behind. The
  // source's own status can pass the test above on a modified submodule alone.
  if (auto held = require(submodules_have_changes(ends.source.path), false,
                          "Commit or stash changes inside submodules before moving changes.");
      !held) {
    return std::unexpected(std::move(held.error()));
  }
  return ends;
}

}  // namespace quorvanta::worktree_transfer::detail
