// Setting or removing a branch's upstream.

#include <fmt/format.h>

#include "branch_actions/upstream.hpp"
#include "git_command/git_command.hpp"
#include "repository/inspection.hpp"
#include "support/utf8.hpp"
#include "tool_compatibility/observations.hpp"

namespace quorvanta::branch_actions {
namespace {

// Recorded together with the capability once an upstream has been set; removing an upstream
// returns before that point and records nothing.
constexpr std::string_view kUpstreamDetail =
    "Configured and validated a branch upstream, including destinations that have not been "
    "published.";
constexpr std::string_view kUpstreamNotVerified =
    "The upstream configuration could not be verified. Review the branch settings before pushing.";

// The key holds exactly `value`.
Result<void> verify_single_value(const std::filesystem::path& repository, const std::string& key,
                                 const std::string& value) {
  // Reading the key back checks what the configuration now holds, which a successful exit of the
  // write alone does not show.
  auto values = local_config_values(repository, key);
  if (!values) return std::unexpected(values.error());
  // The size test comes first, so `front()` is never called on an empty list. A key with several
  // values fails even when the first one matches.
  if (values->size() != 1 || values->front() != value) {
    return std::unexpected(RepositoryError::refused(std::string(kUpstreamNotVerified)));
  }
  return {};
}

// The two branch keys, written directly for a remote branch that has no
// remote-tracking reference yet. The remote key is put back when the merge
// key cannot be written.
Result<void> write_upstream_keys(const std::filesystem::path& repository, std::string_view branch,
                                 const std::string& remote, const std::string& remote_branch) {
  // For branch `topic`, remote `origin` and remote branch `team/topic` this writes
  // `branch.topic.remote = origin` and `branch.topic.merge = refs/heads/team/topic`. The merge
  // value names the branch as the remote itself knows it, hence `refs/heads/` and not
  // `refs/remotes/`.
  const auto remote_key = fmt::format("branch.{}.remote", branch);
  const auto merge_key = fmt::format("branch.{}.merge", branch);
  const auto merge_value = fmt::format("refs/heads/{}", remote_branch);
  // Must be read before the first write: `--replace-all` discards every earlier value, and this
  // list is what the rollback puts back.
  auto old_remotes = local_config_values(repository, remote_key);
  if (!old_remotes) return std::unexpected(old_remotes.error());
  auto wrote_remote = git_command::run_operation(
      repository, {"config", "--local", "--replace-all", remote_key, remote});
  if (!wrote_remote) return std::unexpected(wrote_remote.error());
  auto wrote_merge = git_command::run_operation(
      repository, {"config", "--local", "--replace-all", merge_key, merge_value});
  if (!wrote_merge) {
    // Without this step the branch would pair the new remote with the old merge value. When the
    // rollback fails as well, the message carries both errors, the original one first.
    auto restored = restore_local_config_values(repository, remote_key, *old_remotes);
    if (!restored) {
      return std::unexpected(
          RepositoryError::refused(fmt::format("{}; could not restore the previous upstream remote: {}",
                              wrote_merge.error().message(), restored.error().message())));
    }
    return std::unexpected(wrote_merge.error());
  }
  // Both writes have succeeded here, so the two keys are checked in the order they were written
  // and the first mismatch is returned.
  if (auto verified = verify_single_value(repository, remote_key, remote); !verified) {
    return verified;
  }
  return verify_single_value(repository, merge_key, merge_value);
}

}  // namespace

// Works in three stages: confirm that the branch is still the one the caller saw, split and check
// the wanted upstream, then let Git set it or write the keys directly. A missing `upstream` and
// one that is blank after trimming both mean removal.
Result<RepositorySummary> change_branch_upstream(const std::filesystem::path& path,
                                                 std::string_view branch,
                                                 const std::optional<std::string>& upstream,
                                                 std::string_view expected_target) {
  auto summary = writable_repository(path);
  if (!summary) return summary;
  const auto& repository = summary->path;
  if (auto valid = validate_branch_name(repository, branch); !valid) {
    return std::unexpected(valid.error());
  }
  // The answer has two layers: the outer one fails when the lookup fails, the inner one is empty
  // when the reference does not exist. That is why the commit is read as `**target`.
  auto target = optional_ref_target(repository, fmt::format("refs/heads/{}", branch));
  if (!target) return std::unexpected(target.error());
  if (!*target) {
    return std::unexpected(RepositoryError::refused(fmt::format("local branch `{}` does not exist", branch)));
  }
  // `expected_target` is the commit the caller acted on. Comparing it before any write keeps a
  // decision made about an older state from being applied to a branch that has moved.
  if (**target != expected_target) {
    return std::unexpected(
        RepositoryError::refused(fmt::format("branch `{}` changed; review the upstream action again", branch)));
  }

  // `trimmed` is a view into the caller's string, so it is copied into owned strings before being
  // handed on as Git arguments.
  const auto trimmed = upstream ? support::utf8::trim(*upstream) : std::string_view();
  if (trimmed.empty()) {
    auto removed =
        git_command::run_operation(repository, {"branch", "--unset-upstream", std::string(branch)});
    if (!removed) return std::unexpected(removed.error());
    return repository::open_repository(repository);
  }

  // Only the first slash separates, so branch names may contain more: `origin/team/topic` splits
  // at index 6 into `origin` and `team/topic`.
  const auto slash = trimmed.find('/');
  if (slash == std::string_view::npos) {
    return std::unexpected(RepositoryError::refused("upstream must be formatted as remote/branch"));
  }
  const std::string remote(trimmed.substr(0, slash));
  const std::string remote_branch(trimmed.substr(slash + 1));
  // Both halves are checked before either is used to build a reference or a configuration value.
  if (auto configured = validate_remote(*summary, remote); !configured) {
    return std::unexpected(configured.error());
  }
  if (auto valid = validate_branch_name(repository, remote_branch); !valid) {
    return std::unexpected(valid.error());
  }
  const std::string short_name(trimmed);
  // This lookup picks the method. `git branch --set-upstream-to` needs a remote-tracking reference
  // that exists; a branch not yet published has none, so its keys are written directly instead.
  auto tracking = optional_ref_target(repository, fmt::format("refs/remotes/{}", short_name));
  if (!tracking) return std::unexpected(tracking.error());
  if (*tracking) {
    auto set = git_command::run_operation(
        repository, {"branch", "--set-upstream-to", short_name, std::string(branch)});
    if (!set) return std::unexpected(set.error());
  } else if (auto written = write_upstream_keys(repository, branch, remote, remote_branch);
             !written) {
    return std::unexpected(written.error());
  }

  // The upstream is already in place by now. An error from here on concerns the follow-up work and
  // does not mean that the branch settings are unchanged.
  auto git = git_command::command();
  if (!git) return std::unexpected(git.error());
  tool_compatibility::record_agent_capability("git", git->program, "git_branch_upstream",
                                              "supported", kUpstreamDetail);
  // Opened again because `summary` was read before the change.
  return repository::open_repository(repository);
}

}  // namespace quorvanta::branch_actions
