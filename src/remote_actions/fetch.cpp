#include "remote_actions/fetch.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

#include "app_diagnostics/app_diagnostics.hpp"

#include "git_command/automatic_settings.hpp"
#include "git_command/cancellable.hpp"
#include "git_command/git_command.hpp"
#include "git_command/run_origin.hpp"
#include "references/remote_tags.hpp"
#include "remote_actions/automatic_fetch_hold.hpp"
#include "remote_actions/branch_move.hpp"
#include "repository/git_folder_file.hpp"
#include "repository/inspection.hpp"
#include "repository/inspection_readers.hpp"
#include "support/utf8.hpp"

namespace quorvanta::remote_actions {
namespace {

using ReferenceTargets = std::unordered_map<std::string, std::string>;

// Every local and remote-tracking branch with its object id, in one Git run.
Result<ReferenceTargets> reference_targets(const std::filesystem::path& repository) {
  auto listing = git_command::run_stdout(
      repository,
      {"for-each-ref", "--format=%(refname)%09%(objectname)", "refs/heads", "refs/remotes"});
  if (!listing) return std::unexpected(std::move(listing.error()));
  ReferenceTargets targets;
  for (const auto line : repository::inspection::output_lines(*listing)) {
    const auto tab = line.find('\t');
    if (tab == std::string_view::npos) continue;
    targets.insert_or_assign(std::string(line.substr(0, tab)), std::string(line.substr(tab + 1)));
  }
  return targets;
}

const std::string* find_target(const ReferenceTargets& targets, const std::string& reference) {
  const auto found = targets.find(reference);
  return found == targets.end() ? nullptr : &found->second;
}

std::string local_reference(std::string_view branch) { return fmt::format("refs/heads/{}", branch); }

// Whether the working tree has no change at all, untracked files included.
Result<bool> working_tree_clean(const RepositorySummary& summary) {
  if (summary.repository_state != repository::RepositoryState::Clean) return false;
  auto paths = working_tree_paths(summary.path);
  if (!paths) return std::unexpected(std::move(paths.error()));
  return paths->empty();
}

// Whether the branch may follow its upstream from `local` to `remote`; the
// reference targets were read after the fetch.
Result<bool> eligible(const std::filesystem::path& repository, const LocalTrackingBranch& tracking,
                      const TrackingBranchBeforeFetch& before, const std::string& local,
                      const std::string& remote) {
  if (local != before.local_target || local == remote) return false;
  auto behind = is_ancestor(repository, local, remote);
  if (!behind || !*behind) return behind;

  // Moved back by the user: not moved forward again.
  auto previous = optional_ref_target(repository, local_reference(tracking.branch) + "@{1}");
  if (!previous) return std::unexpected(std::move(previous.error()));
  if (*previous && **previous != local) {
    auto moved_back = is_ancestor(repository, local, **previous);
    if (!moved_back) return moved_back;
    if (*moved_back) return false;
  }

  if (remote != before.upstream_target) {
    // The fetch moved the upstream: the branch was level with it before.
    if (before.local_target != before.upstream_target) return false;
    return is_ancestor(repository, before.upstream_target, remote);
  }
  // An earlier fetch moved the upstream on from where the branch still stands.
  auto upstream_before = optional_ref_target(repository, tracking.upstream + "@{1}");
  if (!upstream_before) return std::unexpected(std::move(upstream_before.error()));
  return *upstream_before == local;
}

// A failed automatic fetch of a remote names the settings of the
// repository's that automatic fetches set aside for its transport.
repository::RepositoryError with_set_aside_notice(repository::RepositoryError error,
                                                  const git_command::AutomaticSettings& settings,
                                                  const repository::RemoteSummary& remote) {
  if (error.kind() != repository::RepositoryError::Kind::GitFailed || !remote.fetch_url) return error;
  const auto notice = settings.set_aside_notice(*remote.fetch_url);
  if (notice.empty()) return error;
  return repository::RepositoryError::git_failed(
      error.detail().empty() ? notice : error.detail() + "\n" + notice);
}

// The program's own fetch: remote by remote, each with Git's own upload-pack
// (`fetch --all` starts child fetches that read the repository's), taking
// the remotes `fetch --all` takes and leaving out a remote whose address or
// helper would start a program. One failed remote fails the whole, after the
// others ran.
Result<std::string> fetch_remote_by_remote(const RepositorySummary& summary, bool prune,
                                           FetchTagMode tags) {
  const auto settings = git_command::automatic_run_settings(summary.path);
  // A Git too old to leave FETCH_HEAD alone writes it through whatever
  // stands there: only a regular file inside the Git folder will do.
  auto start = git_command::fetch_without_fetch_head();
  if (!start) return std::unexpected(std::move(start.error()));
  if (std::ranges::find(*start, "--no-write-fetch-head") == start->end()) {
    if (auto allowed = repository::own_write_allowed(summary.git_directory, "FETCH_HEAD"); !allowed) {
      return std::unexpected(refusal(allowed.error()));
    }
  }
  std::string output;
  std::string notice;
  std::optional<repository::RepositoryError> failure;
  for (const auto& remote : summary.remotes) {
    if (settings.not_fetched_by_all.contains(remote.name)) continue;
    const auto left = std::ranges::find(settings.left_out_remotes, remote.name,
                                        &git_command::LeftOutRemote::name);
    if (left != settings.left_out_remotes.end()) {
      app_diagnostics::log("automatic_fetch_left_out",
                           fmt::format("repo={} remote={} reason={}",
                                       support::utf8::path_text(summary.path), remote.name,
                                       left->reason));
      notice += fmt::format("Not fetched automatically: {} ({}); your own Fetch honours it.\n",
                            remote.name, left->reason);
      continue;
    }
    auto arguments = automatic_fetch_arguments(remote.name, prune, tags);
    if (!arguments) return std::unexpected(std::move(arguments.error()));
    auto ran = git_command::run_cancellable_operation(summary.path, *arguments, true);
    if (!ran) {
      if (!failure) failure = with_set_aside_notice(std::move(ran.error()), settings, remote);
      continue;
    }
    if (!ran->empty()) output += *ran + "\n";
  }
  if (failure) return std::unexpected(std::move(*failure));
  // Every remote `fetch --all` takes was left out: nothing was fetched.
  if (output.empty() && !notice.empty() &&
      std::ranges::all_of(summary.remotes, [&settings](const auto& remote) {
        return settings.not_fetched_by_all.contains(remote.name) || settings.leaves_out(remote.name);
      })) {
    return std::unexpected(repository::RepositoryError::refused(notice));
  }
  return output + notice;
}

}  // namespace

std::vector<std::string> fetch_arguments(bool prune, FetchTagMode tags) {
  std::vector<std::string> arguments = {"fetch", "--progress", "--all"};
  if (prune) arguments.emplace_back("--prune");
  if (tags == FetchTagMode::All) arguments.emplace_back("--tags");
  if (tags == FetchTagMode::None) arguments.emplace_back("--no-tags");
  return arguments;
}

Result<std::vector<std::string>> automatic_fetch_arguments(const std::string& remote, bool prune,
                                                           FetchTagMode tags) {
  // The program does not read FETCH_HEAD: its own fetch leaves it alone.
  auto arguments = git_command::fetch_without_fetch_head();
  if (!arguments) return std::unexpected(std::move(arguments.error()));
  arguments->insert(arguments->end(), {"--progress", "--no-recurse-submodules"});
  if (prune) arguments->emplace_back("--prune");
  if (tags == FetchTagMode::All) arguments->emplace_back("--tags");
  if (tags == FetchTagMode::None) arguments->emplace_back("--no-tags");
  arguments->emplace_back("--");
  arguments->push_back(remote);
  return arguments;
}

Result<std::vector<LocalTrackingBranch>> local_tracking_branches(
    const std::filesystem::path& repository) {
  auto listing = git_command::run_stdout(
      repository, {"for-each-ref", "--format=%(refname:short)%09%(upstream)", "refs/heads"});
  if (!listing) return std::unexpected(std::move(listing.error()));
  std::vector<LocalTrackingBranch> branches;
  for (const auto line : repository::inspection::output_lines(*listing)) {
    const auto tab = line.find('\t');
    if (tab == std::string_view::npos || tab == 0 || tab + 1 == line.size()) continue;
    branches.push_back({std::string(line.substr(0, tab)), std::string(line.substr(tab + 1))});
  }
  return branches;
}

Result<FetchSnapshot> tracking_branches_before_fetch(const std::filesystem::path& repository) {
  auto targets = reference_targets(repository);
  if (!targets) return std::unexpected(std::move(targets.error()));
  auto branches = local_tracking_branches(repository);
  if (!branches) return std::unexpected(std::move(branches.error()));
  FetchSnapshot snapshot;
  for (auto& tracking : *branches) {
    const auto* local = find_target(*targets, local_reference(tracking.branch));
    const auto* upstream = find_target(*targets, tracking.upstream);
    if (!local || !upstream) continue;
    snapshot.insert_or_assign(std::move(tracking.branch),
                              TrackingBranchBeforeFetch{std::move(tracking.upstream), *local, *upstream});
  }
  return snapshot;
}

Result<FastForwardOutcome> auto_fast_forward_local_branches(const RepositorySummary& summary,
                                                            bool automatic,
                                                            const FetchSnapshot& snapshot) {
  const auto& repository = summary.path;
  auto clean = working_tree_clean(summary);
  if (!clean) return std::unexpected(std::move(clean.error()));
  auto branches = local_tracking_branches(repository);
  if (!branches) return std::unexpected(std::move(branches.error()));
  FastForwardOutcome outcome;
  if (branches->empty() || snapshot.empty()) return outcome;

  // Read once for every branch: what the fetch left.
  auto targets = reference_targets(repository);
  if (!targets) return std::unexpected(std::move(targets.error()));

  for (const auto& tracking : *branches) {
    const auto before = snapshot.find(tracking.branch);
    if (before == snapshot.end() || before->second.upstream != tracking.upstream) continue;
    const auto* remote = find_target(*targets, tracking.upstream);
    const auto* local = find_target(*targets, local_reference(tracking.branch));
    if (!remote || !local) continue;
    auto may_move = eligible(repository, tracking, before->second, *local, *remote);
    if (!may_move) return std::unexpected(std::move(may_move.error()));
    if (!*may_move) continue;

    auto moved = move_fetched_branch(summary, automatic, *clean,
                                     {tracking.branch, tracking.upstream, *local, *remote});
    if (!moved) return std::unexpected(std::move(moved.error()));
    using Kind = BranchMoveOutcome::Kind;
    if (moved->kind == Kind::Moved) outcome.moved.push_back(tracking.branch);
    if (moved->kind == Kind::Declined || moved->kind == Kind::Failed) {
      outcome.not_moved.push_back(
          fmt::format("fetched; `{}` not fast-forwarded: {}", tracking.branch, moved->reason));
    }
    // What Git refused ends the fast-forward; what moved stays moved.
    if (moved->kind == Kind::Failed) break;
  }
  return outcome;
}

Result<RemoteActionResult> fetch_all_remotes(const std::filesystem::path& path,
                                             bool requested_automatic, bool prune,
                                             FetchTagMode tags) {
  // The automatic fetch is the program's own work, whoever's command runs
  // it; and so is any fetch on a thread that works for the program, which
  // therefore never runs `fetch --all` (whose child fetches would read the
  // repository's own upload-pack programs).
  const bool automatic = requested_automatic || git_command::program_started();
  std::optional<git_command::ActingFor> acting;
  if (automatic) acting.emplace(git_command::RunOrigin::Program);
  auto summary = sync_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  if (summary->remotes.empty()) return std::unexpected(refusal("add a remote before fetching"));
  const auto& repository = summary->path;
  // One automatic fetch of a repository at a time: its worktrees share the
  // references it writes.
  const auto hold = automatic ? take_automatic_fetch_hold(summary->git_common_directory) : std::nullopt;
  if (automatic && !hold) return std::unexpected(refusal(std::string(kAutomaticFetchStillRuns)));
  auto snapshot = tracking_branches_before_fetch(repository);
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));

  auto fetched = automatic ? fetch_remote_by_remote(*summary, prune, tags)
                           : git_command::run_cancellable_operation(
                                 repository, fetch_arguments(prune, tags), automatic);
  if (tags != FetchTagMode::None) references::invalidate_remote_tag_cache(repository);
  if (!fetched) return std::unexpected(std::move(fetched.error()));

  auto forwarded = auto_fast_forward_local_branches(*summary, automatic, *snapshot);
  if (!forwarded) return std::unexpected(std::move(forwarded.error()));
  std::string output = std::move(*fetched);
  const auto add_line = [&output](const std::string& line) {
    if (!output.empty() && !output.ends_with('\n')) output += '\n';
    output += line + '\n';
  };
  if (!forwarded->moved.empty()) {
    add_line(fmt::format("Fast-forwarded local branches: {}", fmt::join(forwarded->moved, ", ")));
  }
  for (const auto& line : forwarded->not_moved) add_line(line);
  auto reopened = repository::open_repository(repository);
  if (!reopened) return std::unexpected(std::move(reopened.error()));
  return RemoteActionResult{std::move(*reopened), std::move(output)};
}

}  // namespace quorvanta::remote_actions
