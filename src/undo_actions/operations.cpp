/*
 * Runs a recorded operation by choosing the `run` overload for the alternative its variant holds.
 * Apart from the barrier, which only refuses, an overload first compares the repository with the
 * recorded state and then changes references, HEAD, files or the stash list. Most overloads answer
 * only success or an error. Those that may delete a branch can also answer a replacement inverse,
 * because whether HEAD had to leave the branch is known only once they run.
 */
#include "undo_actions/operations.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>
#include <type_traits>

#include "repository/inspection.hpp"
#include "undo_actions/file_changes_apply.hpp"
#include "undo_actions/reference_target.hpp"

namespace quorvanta::undo_actions {
namespace {

using repository::RepositoryError;
using Operation = UndoOperation;

RepositoryError refusal(std::string text) { return RepositoryError::refused(std::move(text)); }

std::expected<std::filesystem::path, RepositoryError> worktree_of(
    const std::filesystem::path& repository) {
  // File changes and stashes need a place for their files, so a repository without a working tree
  // ends here with an error.
  auto summary = repository::open_repository(repository);
  if (!summary) return std::unexpected(std::move(summary.error()));
  if (!summary->worktree_path) return std::unexpected(refusal("repository has no working tree"));
  return *summary->worktree_path;
}

Checked run(const std::filesystem::path& repository, const Operation::FileChanges& operation) {
  return apply_file_changes(repository, operation.changes);
}

constexpr std::string_view kLocalBranchPrefix = "refs/heads/";

// Creates the branch and checks it out in one step: a switch that Git
// refuses (local changes in the way) creates nothing either.
Checked create_and_check_out(const std::filesystem::path& repository, const std::string& branch,
                             const std::string& target) {
  return run_git(repository, {"switch", "--no-guess", "-c", branch, target});
}

Checked run(const std::filesystem::path& repository, const Operation::RefCreate& operation) {
  // The result has two layers: an error when the lookup failed, and inside it an empty value when
  // the reference does not exist, which is the state a creation needs.
  const auto target = ref_target(repository, operation.reference);
  if (!target) return std::unexpected(target.error());
  if (*target) {
    return std::unexpected(
        refusal(fmt::format("cannot undo because {} already exists", operation.reference)));
  }
  // All three conditions are needed: `switch` creates only local branches, and without
  // `switch_back_to` there is no recorded place to compare HEAD with. A tag such as "refs/tags/v1"
  // therefore takes the plain `update-ref` below.
  if (operation.check_out && operation.switch_back_to &&
      operation.reference.starts_with(kLocalBranchPrefix)) {
    if (auto checked = require_head_at(repository, *operation.switch_back_to); !checked) {
      return checked;
    }
    // `switch -c` wants the short name: "refs/heads/topic" loses its 11-character prefix and
    // becomes "topic".
    return create_and_check_out(repository, operation.reference.substr(kLocalBranchPrefix.size()),
                                operation.target);
  }
  return run_git(repository, {"update-ref", operation.reference, operation.target});
}

// The deletion, and what gives back exactly what it took: the reference, and
// HEAD on it when the deletion had to take HEAD off it first.
Ran run(const std::filesystem::path& repository, const Operation::RefDelete& operation) {
  // This comes before HEAD is touched, so a branch that has moved since is refused while HEAD
  // still stands where it was.
  if (auto checked = require_ref_target(repository, operation.reference, operation.target);
      !checked) {
    return std::unexpected(checked.error());
  }
  const auto left = leave_branch_before_deleting(repository, operation.reference,
                                                 operation.switch_back_to);
  if (!left) return std::unexpected(left.error());
  // Passing the expected id makes Git compare it once more, so a reference that moved after the
  // check above is not deleted.
  if (auto deleted =
          run_git(repository, {"update-ref", "-d", operation.reference, operation.target});
      !deleted) {
    return std::unexpected(deleted.error());
  }
  // `*left` becomes `check_out`. If HEAD had to leave the branch, the creation also puts HEAD back
  // on it; if HEAD was elsewhere, only the reference returns.
  return UndoOperation{Operation::RefCreate{operation.reference, operation.target,
                                            operation.switch_back_to, *left}};
}

// The checks before a `reset --hard` that moves `reference`: HEAD still on it,
// and no tracked changes that the reset would throw away.
Checked check_reset_of(const std::filesystem::path& repository, const std::string& reference) {
  // `reset --hard` moves whatever branch HEAD stands on, so with HEAD elsewhere it would move the
  // wrong one.
  if (auto checked = require_head_on(repository, reference); !checked) return checked;
  return require_clean_tracked_worktree(repository);
}

Checked run(const std::filesystem::path& repository, const Operation::RefMove& operation) {
  if (auto checked = require_ref_target(repository, operation.reference, operation.expected);
      !checked) {
    return checked;
  }
  // A reference that is not checked out has no files to follow it, so it moves alone, and Git
  // compares the old id again as it does so.
  if (!operation.checked_out) {
    return run_git(repository,
                   {"update-ref", operation.reference, operation.target, operation.expected});
  }
  if (auto checked = check_reset_of(repository, operation.reference); !checked) return checked;
  // The reset moves the branch, the index and the tracked files together, so no `update-ref` is
  // needed.
  return run_git(repository, {"reset", "--hard", operation.target});
}

// Every check of a multi-reference move, all before the first reference
// moves; the answer is the change of the checked-out reference, if one is given.
std::expected<const RefMoveChange*, RepositoryError> check_ref_moves(
    const std::filesystem::path& repository, const Operation::RefMoves& operation) {
  if (operation.checked_out_reference) {
    if (auto checked = require_clean_tracked_worktree(repository); !checked) {
      return std::unexpected(checked.error());
    }
  }
  for (const auto& change : operation.changes) {
    if (auto checked = require_ref_target(repository, change.reference, change.from); !checked) {
      return std::unexpected(checked.error());
    }
  }
  // A null pointer is a success here: the moves may go ahead and no working tree has to follow.
  if (!operation.checked_out_reference) return nullptr;
  const auto found = std::ranges::find(operation.changes, *operation.checked_out_reference,
                                       &RefMoveChange::reference);
  // The checked-out reference must be one of those moved, or there would be no commit to reset the
  // files to.
  if (found == operation.changes.end()) {
    return std::unexpected(refusal("cannot update working tree for undo"));
  }
  if (auto checked = require_head_on(repository, found->reference); !checked) {
    return std::unexpected(checked.error());
  }
  // Points into `operation.changes`, so it is valid only as long as the operation is.
  return &*found;
}

Checked run(const std::filesystem::path& repository, const Operation::RefMoves& operation) {
  const auto checked_out_change = check_ref_moves(repository, operation);
  if (!checked_out_change) return std::unexpected(checked_out_change.error());
  for (const auto& change : operation.changes) {
    if (auto moved = run_git(repository, {"update-ref", change.reference, change.to, change.from});
        !moved) {
      return moved;
    }
  }
  if (*checked_out_change == nullptr) return {};
  // The reference already stands at `to` by now, so the reset only brings the index and the files
  // after it.
  return run_git(repository, {"reset", "--hard", (*checked_out_change)->to});
}

Ran run(const std::filesystem::path& repository, const Operation::BranchCreate& operation) {
  const auto reference = std::string(kLocalBranchPrefix) + operation.branch;
  // `remove` selects the direction, and `previous_head` changes its part with it: a creation that
  // checks out requires HEAD to be there, while a removal sends HEAD there if it stands on the
  // branch.
  if (!operation.remove) {
    const auto target = ref_target(repository, reference);
    if (!target) return std::unexpected(target.error());
    if (*target) {
      return std::unexpected(
          refusal(fmt::format("cannot redo because {} already exists", reference)));
    }
    // Without a checkout HEAD is not touched, so it may stand anywhere and is not checked.
    if (!operation.check_out) {
      if (auto created = run_git(repository, {"update-ref", reference, operation.target}); !created) {
        return std::unexpected(created.error());
      }
      return std::nullopt;
    }
    if (auto checked = require_head_at(repository, operation.previous_head); !checked) {
      return std::unexpected(checked.error());
    }
    if (auto created = create_and_check_out(repository, operation.branch, operation.target);
        !created) {
      return std::unexpected(created.error());
    }
    return std::nullopt;
  }
  if (auto checked = require_ref_target(repository, reference, operation.target); !checked) {
    return std::unexpected(checked.error());
  }
  const auto left = leave_branch_before_deleting(repository, reference, operation.previous_head);
  if (!left) return std::unexpected(left.error());
  if (auto deleted = run_git(repository, {"update-ref", "-d", reference, operation.target});
      !deleted) {
    return std::unexpected(deleted.error());
  }
  // The copy keeps the branch, target and previous head. If "topic" was removed while HEAD stood
  // on "main", `*left` is false, and running the inverse creates "topic" but leaves HEAD on
  // "main".
  auto inverse = operation;
  inverse.remove = false;
  inverse.check_out = *left;
  return UndoOperation{std::move(inverse)};
}

Checked run(const std::filesystem::path&, const Operation::Barrier& operation) {
  return std::unexpected(refusal(operation.message));
}

Checked run(const std::filesystem::path& repository, const Operation::Stash& operation) {
  const auto worktree = worktree_of(repository);
  if (!worktree) return std::unexpected(worktree.error());
  // Checked ahead of the stash list, so files that no longer match are refused before a stash is
  // stored or dropped.
  if (auto checked = check_file_changes(repository, *worktree, operation.changes); !checked) {
    return checked;
  }
  if (!operation.stash) return apply_checked_file_changes(repository, *worktree, operation.changes);

  const auto& stash = *operation.stash;
  // Looked up by commit, because a position such as stash@{1} shifts whenever an entry is added or
  // dropped above it.
  const auto selector = find_stash_reference_by_commit(repository, stash.commit);
  if (!selector) return std::unexpected(selector.error());
  if (stash.kind == StashListChange::Kind::Store) {
    // The stash is listed again before its changes leave the files, so the
    // work is never only in an unlisted commit.
    if (!*selector) {
      if (auto stored = run_git(repository, {"stash", "store", "-m", stash.message, stash.commit});
          !stored) {
        return stored;
      }
    }
    return apply_checked_file_changes(repository, *worktree, operation.changes);
  }
  // Refused before any file changes, since dropping is the last step and would have nothing to
  // drop.
  if (!*selector) return std::unexpected(refusal("cannot redo because the stash no longer exists"));
  // The files come first and the drop last: if applying fails, the stash is still listed and its
  // contents can be reached.
  if (auto applied = apply_checked_file_changes(repository, *worktree, operation.changes);
      !applied) {
    return applied;
  }
  return run_git(repository, {"stash", "drop", **selector});
}

}  // namespace

Checked apply_file_changes(const std::filesystem::path& repository,
                           const std::vector<FileChange>& changes) {
  const auto worktree = worktree_of(repository);
  if (!worktree) return std::unexpected(worktree.error());
  if (auto checked = check_file_changes(repository, *worktree, changes); !checked) return checked;
  return apply_checked_file_changes(repository, *worktree, changes);
}

Ran run_undo_operation(const std::filesystem::path& repository, const UndoOperation& operation) {
  return std::visit(
      [&](const auto& variant) -> Ran {
        // The type of `ran` depends on the overload chosen, either Checked or Ran, so the branch
        // below is settled at compile time for each alternative.
        auto ran = run(repository, variant);
        if (!ran) return std::unexpected(std::move(ran.error()));
        if constexpr (std::is_same_v<decltype(ran), Ran>) {
          return std::move(*ran);
        } else {
          // A Checked success has no replacement to hand on, so the recorded inverse stays in
          // force.
          return std::nullopt;
        }
      },
      operation.value);
}

}  // namespace quorvanta::undo_actions
