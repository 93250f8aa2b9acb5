#include "remote_actions/branch_move.hpp"

#include <fmt/format.h>

#include "git_command/cancellable.hpp"
#include "git_command/git_command.hpp"
#include "remote_actions/filtered_changes.hpp"
#include "repository/git_folder_file.hpp"
#include "repository/index_lock_retry.hpp"

namespace quorvanta::remote_actions {
namespace {

using Kind = BranchMoveOutcome::Kind;

// Each move's reflog entry names this program and the action, as `git
// merge` words its own.
constexpr std::string_view kMoveMessage = "Quorvanta fetch: Fast-forward";
constexpr std::string_view kPutBackMessage = "Quorvanta fetch: working tree not moved, branch put back";

std::string branch_reference(std::string_view branch) { return fmt::format("refs/heads/{}", branch); }

// The full name of the branch HEAD names in this worktree now; none when
// HEAD is detached.
Result<std::optional<std::string>> head_branch_now(const std::filesystem::path& repository) {
  auto read = git_command::output_with_env(repository, {"symbolic-ref", "--quiet", "HEAD"}, {});
  if (!read) return std::unexpected(std::move(read.error()));
  if (read->status.code == 1) return std::nullopt;
  if (!read->status.success()) {
    return std::unexpected(git_failure(
        git_command::combined_output_bytes(read->stdout_bytes, read->stderr_bytes)));
  }
  auto name = read->stdout_bytes;
  while (name.ends_with('\n')) name.pop_back();
  return name;
}

// The files a move writes in the Git folders: the branch and its log in
// the common folder, shared by every worktree; for the branch checked out
// here also HEAD's log and the index of this worktree's folder.
std::expected<void, std::string> own_writes_allowed(const RepositorySummary& summary,
                                                    const std::string& branch, bool checked_out_here) {
  const auto reference = branch_reference(branch);
  for (const auto& relative : {std::filesystem::path(reference), "logs" / std::filesystem::path(reference)}) {
    if (auto allowed = repository::own_write_allowed(summary.git_common_directory, relative); !allowed) {
      return allowed;
    }
  }
  if (!checked_out_here) return {};
  for (const char* relative : {"logs/HEAD", "index"}) {
    if (auto allowed = repository::own_write_allowed(summary.git_directory, relative); !allowed) {
      return allowed;
    }
  }
  return {};
}

// A move Git refused is the branch's outcome; any other failure (the run
// could not start, the user cancelled it) ends the fast-forward.
Result<BranchMoveOutcome> run_move(const std::filesystem::path& repository, bool automatic,
                                   const std::vector<std::string>& arguments) {
  // A stage or commit the user makes meanwhile does not wait for the fetch:
  // Git's index lock keeps the two apart, and the move waits for its turn.
  auto ran = repository::retry_transient_index_lock(
      [&] { return git_command::run_cancellable_operation(repository, arguments, automatic); });
  if (ran) return BranchMoveOutcome{Kind::Moved, {}};
  if (ran.error().kind() != RepositoryError::Kind::GitFailed) {
    return std::unexpected(std::move(ran.error()));
  }
  return BranchMoveOutcome{Kind::Failed, ran.error().detail()};
}

std::vector<std::string> update_ref(const std::string& reference, const std::string& to,
                                    const std::string& from, std::string_view message) {
  return {"update-ref", "-m", std::string(message), reference, to, from};
}

// A branch no worktree has checked out: its reference alone, which Git
// moves only from where the fetch found it.
Result<BranchMoveOutcome> move_reference(const RepositorySummary& summary, bool automatic,
                                         const FetchedBranch& fetched) {
  auto worktrees = git_command::run_stdout(summary.path, {"worktree", "list", "--porcelain"});
  if (!worktrees) return std::unexpected(std::move(worktrees.error()));
  if (checked_out_branches(*worktrees).contains(fetched.branch)) return BranchMoveOutcome{};
  if (auto allowed = own_writes_allowed(summary, fetched.branch, false); !allowed) {
    return BranchMoveOutcome{Kind::Declined, allowed.error()};
  }
  return run_move(summary.path, automatic,
                  update_ref(branch_reference(fetched.branch), fetched.to, fetched.from, kMoveMessage));
}

// The branch HEAD names. The move names the branch itself (never "whatever
// HEAD names by then", as `merge --ff-only` would move), and the working
// tree follows it only while HEAD still names it: a checkout made in
// between took the working tree along. What stays open is a checkout that
// lands between that last read and `read-tree`: Git writes the index and
// HEAD under two locks one after the other, and no lock it offers spans
// both, so no caller can close it; the branch moved is still the one named.
Result<BranchMoveOutcome> move_checked_out(const RepositorySummary& summary, bool automatic,
                                           bool clean, const FetchedBranch& fetched) {
  const auto& repository = summary.path;
  if (!clean) return BranchMoveOutcome{};
  if (automatic) {
    // The program's own runs start no filter: a file that needs one would
    // arrive as Git stores it. The user's own Pull moves the branch.
    auto filtered = first_filtered_change(repository, fetched.from, fetched.to);
    if (!filtered) return std::unexpected(std::move(filtered.error()));
    if (*filtered) {
      return BranchMoveOutcome{
          Kind::Declined,
          fmt::format("it is behind {}, and {} arrives through the filter `{}`, which only your "
                      "own Pull runs",
                      fetched.upstream, (*filtered)->path, (*filtered)->filter)};
    }
  }
  if (auto allowed = own_writes_allowed(summary, fetched.branch, true); !allowed) {
    return BranchMoveOutcome{Kind::Declined, allowed.error()};
  }
  // The index's stat data as the files are now, so that a file touched but
  // unchanged does not stop the working tree's move below.
  if (auto refreshed = git_command::output_with_env(repository, {"update-index", "-q", "--refresh"}, {});
      !refreshed) {
    return std::unexpected(std::move(refreshed.error()));
  }

  const auto reference = branch_reference(fetched.branch);
  auto moved = run_move(repository, automatic, update_ref(reference, fetched.to, fetched.from, kMoveMessage));
  if (!moved || moved->kind != Kind::Moved) return moved;
  auto head = head_branch_now(repository);
  if (!head) return std::unexpected(std::move(head.error()));
  if (*head != reference) return moved;

  // Index and files from the old commit to the new, as a checkout switches
  // them: refused where a change of the user's stands in the way.
  auto followed = run_move(repository, automatic, {"read-tree", "-u", "-m", fetched.from, fetched.to});
  if (!followed || followed->kind == Kind::Moved) return followed;
  if (auto put_back = run_move(repository, automatic,
                               update_ref(reference, fetched.from, fetched.to, kPutBackMessage));
      !put_back) {
    return std::unexpected(std::move(put_back.error()));
  }
  return followed;
}

}  // namespace

Result<BranchMoveOutcome> move_fetched_branch(const RepositorySummary& summary, bool automatic,
                                              bool clean, const FetchedBranch& fetched) {
  auto head = head_branch_now(summary.path);
  if (!head) return std::unexpected(std::move(head.error()));
  if (*head == branch_reference(fetched.branch)) {
    return move_checked_out(summary, automatic, clean, fetched);
  }
  return move_reference(summary, automatic, fetched);
}

}  // namespace quorvanta::remote_actions
