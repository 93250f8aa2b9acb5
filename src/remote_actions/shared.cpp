/*
 * Supplies the common steps of the remote actions: opening a repository fit for syncing, checking
 * names, reading positions and dirty paths, and building the answer. An action starts from the
 * summary of `sync_repository`, runs its checks and Git commands against that summary's path, and
 * ends in `remote_action_result`, which opens the repository again. Several helpers forward to the
 * branch actions, so both groups apply the same rules. No state is kept between calls; errors
 * travel back as values.
 */
#include "remote_actions/shared.hpp"

#include <fmt/format.h>

#include "branch_actions/checks.hpp"
#include "git_command/git_command.hpp"
#include "repository/inspection.hpp"
#include "repository/inspection_readers.hpp"
#include "support/argument_text.hpp"
#include "undo_actions/recorders.hpp"

namespace quorvanta::remote_actions {

// Fails only when the repository summary cannot be written. `keptStash` is left out entirely when
// there is none, so readers must accept a missing key.
std::expected<Json, std::string> write_json(const RemoteActionResult& result) {
  auto summary = repository::write_json(result.repository);
  if (!summary) return summary;
  Json json = Json::object();
  json["contractVersion"] = repository::kContractVersion;
  json["repository"] = std::move(*summary);
  json["output"] = result.output;
  if (result.kept_stash) json["keptStash"] = branch_actions::write_json(*result.kept_stash);
  return json;
}

Result<RepositorySummary> sync_repository(const std::filesystem::path& path) {
  auto summary = repository::open_repository(path);
  if (!summary) return summary;
  if (summary->is_bare) {
    return std::unexpected(refusal("bare repositories do not support pull or push actions"));
  }
  // A merge, rebase or similar left unfinished would be mixed up with the sync, so any state other
  // than clean is refused.
  if (summary->repository_state != repository::RepositoryState::Clean) {
    return std::unexpected(refusal("finish or abort the current Git operation before syncing"));
  }
  return summary;
}

// A branch without a commit, as in a new repository, passes the first test but not the inner one
// and falls through to the last refusal. A detached HEAD gets a text of its own.
Result<CurrentBranch> current_branch(const RepositorySummary& summary) {
  if (const auto* branch = std::get_if<repository::BranchHead>(&summary.head)) {
    if (branch->commit) return CurrentBranch{branch->name, *branch->commit};
  } else if (std::holds_alternative<repository::DetachedHead>(summary.head)) {
    return std::unexpected(refusal("detached HEAD does not have a branch to sync"));
  }
  return std::unexpected(refusal("the current branch has no commits to sync"));
}

// `origin/feature/x` gives `origin` and `feature/x`: slashes after the first stay in the branch.
Result<UpstreamParts> split_upstream(std::string_view upstream) {
  const auto slash = upstream.find('/');
  if (slash == std::string_view::npos) {
    return std::unexpected(refusal(fmt::format("could not parse upstream `{}`", upstream)));
  }
  return UpstreamParts{std::string(upstream.substr(0, slash)),
                       std::string(upstream.substr(slash + 1))};
}

// Picks a remote only when there is no choice to make; with several, the user has to set an
// upstream.
Result<std::string> only_remote(const RepositorySummary& summary) {
  if (summary.remotes.empty()) {
    return std::unexpected(refusal("set an upstream or add a remote before pushing"));
  }
  if (summary.remotes.size() > 1) {
    return std::unexpected(refusal("set an upstream before pushing with multiple remotes"));
  }
  return summary.remotes.front().name;
}

Result<void> refuse_option_like_remote(std::string_view remote) {
  if (!remote.starts_with('-')) return {};
  return std::unexpected(refusal(fmt::format("invalid remote name `{}`", remote)));
}

Result<AheadBehind> ahead_behind(const std::filesystem::path& repository, std::string_view head,
                                 const std::optional<std::string>& upstream_target) {
  if (!upstream_target) return AheadBehind{1, 0};
  // The sides follow the argument order: with three commits only in `head` and two only in the
  // target, the answer is 3 ahead and 2 behind.
  auto counts = branch_actions::counts_either_side(repository, std::string(head), *upstream_target);
  if (!counts) return std::unexpected(counts.error());
  return AheadBehind{counts->only_left, counts->only_right};
}

// A commit counts as its own ancestor, so equal ids answer true.
Result<bool> is_ancestor(const std::filesystem::path& repository, std::string_view ancestor,
                         std::string_view descendant) {
  // Callers pass object ids and reference names; anything that would read as
  // an option is no commit of theirs.
  if (ancestor.starts_with('-') || descendant.starts_with('-')) return false;
  auto output = git_command::output_with_env(
      repository,
      {"merge-base", "--is-ancestor", std::string(ancestor), std::string(descendant)}, {});
  if (!output) return std::unexpected(std::move(output.error()));
  // Git exits with 1 for "no" and with other codes for errors such as an unknown commit; both
  // become false here.
  return output->status.code == 0 && output->status.success();
}

// Checks the form of the name only; whether such a branch exists is not asked.
Result<void> validate_branch_name(const std::filesystem::path& repository, std::string_view name) {
  const auto invalid_name = [&] {
    return std::unexpected(refusal(fmt::format("invalid branch name `{}`", name)));
  };
  // Git accepts refs/heads/-f, but the bare name would be an option to the
  // commands that take it; and it would see the name cut at a NUL.
  if (name.starts_with('-') || support::argument_text::breaks_lines(name)) return invalid_name();
  // The full reference is checked, so an empty name fails as well: `refs/heads/` is not
  // well-formed.
  auto output = git_command::output_with_env(
      repository, {"check-ref-format", fmt::format("refs/heads/{}", name)}, {});
  if (!output) return std::unexpected(std::move(output.error()));
  if (!output->status.success()) return invalid_name();
  return {};
}

Result<std::uint64_t> revision_count(const std::filesystem::path& repository,
                                     std::string_view range) {
  return branch_actions::revision_count(repository, range);
}

Result<std::optional<std::string>> optional_ref_target(const std::filesystem::path& repository,
                                                       std::string_view name) {
  return branch_actions::optional_ref_target(repository, name);
}

Result<void> validate_remote(const RepositorySummary& summary, std::string_view remote) {
  return branch_actions::validate_remote(summary, remote);
}

std::vector<std::string> status_paths(std::string_view listing) {
  std::vector<std::string> paths;
  bool skip_source = false;
  while (!listing.empty()) {
    const auto end = listing.find('\0');
    const auto entry = listing.substr(0, end);
    // A last entry without a closing NUL takes everything left, which ends the loop.
    listing.remove_prefix(end == std::string_view::npos ? listing.size() : end + 1);
    // A rename or copy is followed by the path it came from.
    if (skip_source) {
      skip_source = false;
      continue;
    }
    // Too short to hold the status field; skipping it keeps the indexing and `substr(3)` below
    // within bounds.
    if (entry.size() < 3) continue;
    const auto is_move = [](char code) { return code == 'R' || code == 'C'; };
    // Either column, index or working tree, can report the move, and in both cases the source path
    // follows as an entry of its own.
    skip_source = is_move(entry[0]) || is_move(entry[1]);
    paths.emplace_back(entry.substr(3));
  }
  return paths;
}

Result<std::vector<std::string>> working_tree_paths(const std::filesystem::path& repository) {
  // Standard output as Git wrote it: each entry keeps its status field, and a
  // path is taken as it is, not quoted.
  auto listing = git_command::run_stdout(
      repository, {"status", "--porcelain", "-z", "--untracked-files=all"});
  if (!listing) return std::unexpected(std::move(listing.error()));
  return status_paths(*listing);
}

Result<std::optional<std::string>> auto_stash_for_pull(const std::filesystem::path& repository,
                                                       std::string_view branch) {
  return branch_actions::auto_stash_with_message(
      repository, fmt::format("Quorvanta auto-stash before fast-forwarding {}", branch));
}

// Adds a line break only where one is missing: `a` and `b` give `a`, a line break and `b`, and so
// does `a` that already ends in one. Nothing is added after the last text.
void append_operation_output(std::string& collected, std::string_view addition) {
  if (addition.empty()) return;
  if (!collected.empty() && !collected.ends_with('\n')) collected += '\n';
  collected += addition;
}

// Call this after the last Git run, so that the summary shows the new state. An error here
// concerns the reopening alone; what Git has already done stays done. `kept_stash` is left empty.
Result<RemoteActionResult> remote_action_result(const std::filesystem::path& repository,
                                                std::string output) {
  auto reopened = repository::open_repository(repository);
  if (!reopened) return std::unexpected(std::move(reopened.error()));
  return RemoteActionResult{std::move(*reopened), std::move(output)};
}

std::unordered_set<std::string> checked_out_branches(std::string_view listing) {
  constexpr std::string_view kBranchLine = "branch refs/heads/";
  std::unordered_set<std::string> branches;
  for (const auto line : repository::inspection::output_lines(listing)) {
    // Keeps the name below `refs/heads/`, so `branch refs/heads/feature/x` gives `feature/x`. A
    // worktree with a detached HEAD has no such line and adds nothing.
    if (line.starts_with(kBranchLine)) branches.emplace(line.substr(kBranchLine.size()));
  }
  return branches;
}

// Call this only after the remote action has succeeded, since the barrier stops undo from stepping
// back past it.
Result<void> record_remote_barrier(const std::filesystem::path& repository) {
  return undo_actions::record_barrier(repository,
                                      std::string(undo_actions::kRemoteBarrierMessage));
}

}  // namespace quorvanta::remote_actions
