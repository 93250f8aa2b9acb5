#include "stash_actions/application.hpp"

#include <fmt/format.h>

#include <limits>
#include <optional>

#include "git_command/git_command.hpp"
#include "stash_actions/git_reads.hpp"
#include "stash_actions/messages.hpp"
#include "stash_actions/rename_keeper.hpp"
#include "support/utf8.hpp"
#include "undo_actions/recorders.hpp"
#include "undo_actions/snapshots.hpp"

namespace quorvanta::stash_actions {
namespace {

using repository::RepositorySummary;

constexpr std::string_view kCleanupFailed =
    "Git suggested trying without --index, but Quorvanta could not clean up the failed indexed "
    "attempt before retrying:";
constexpr std::string_view kFallbackFailed =
    "Restoring the stash's staged state failed, so Quorvanta retried without --index. The "
    "fallback did not apply cleanly:";

std::filesystem::path worktree_of(const RepositorySummary& summary) {
  return summary.worktree_path.value_or(summary.path);
}

std::string combined(const git_command::ProcessOutput& output) {
  return git_command::combined_output_bytes(output.stdout_bytes, output.stderr_bytes);
}

// What the user reads when Git refused or stopped: its reason first (the
// error stream: local changes in the way, an index it could not restore),
// then what it printed on the way (the merge's lines, the status listing).
std::string failure_text(const git_command::ProcessOutput& output) {
  return git_command::combined_output_bytes(output.stderr_bytes, output.stdout_bytes);
}

bool suggests_retry_without_index(const std::string& output) {
  const auto lowered = support::utf8::to_lower(output);
  return lowered.contains("try without --index") || lowered.contains("conflicts in index");
}

std::string stash_selector(std::uint64_t index) { return fmt::format("stash@{{{}}}", index); }

// Drops the entry at `reference` only while it still names `expected_commit`;
// a list moved by anything else is left alone.
std::expected<void, RepositoryError> drop_if_unchanged(const std::filesystem::path& repository,
                                                       const std::string& reference,
                                                       std::string_view expected_commit) {
  if (auto verified = verify_stash(repository, reference, expected_commit); !verified) {
    return verified;
  }
  auto dropped = git_command::run_operation(repository, {"stash", "drop", reference});
  if (!dropped) return std::unexpected(std::move(dropped.error()));
  return {};
}

// Whether the working tree and index have nothing to lose to a reset and clean.
std::expected<IndexFallback, RepositoryError> fallback_allowance(
    const std::filesystem::path& repository) {
  const auto status =
      detail::read_output(repository, {"status", "--porcelain", "--untracked-files=all"});
  if (!status) return std::unexpected(status.error());
  return status->empty() ? IndexFallback::Allowed : IndexFallback::Forbidden;
}

// What apply and pop share: the snapshots of the stash's paths, the fallback
// allowance and the application itself; answers the snapshots.
std::expected<std::vector<undo_actions::FileSnapshot>, RepositoryError> apply_with_snapshots(
    const RepositorySummary& summary, std::string_view reference, std::string_view expected_commit,
    bool pop) {
  const auto paths = stash_changed_paths(summary.path, worktree_of(summary), reference);
  if (!paths) return std::unexpected(paths.error());
  auto snapshots =
      undo_actions::snapshot_files(summary.path, summary.worktree_path, *paths, true, true);
  if (!snapshots) return std::unexpected(std::move(snapshots.error()));
  const auto allowance = fallback_allowance(summary.path);
  if (!allowance) return std::unexpected(allowance.error());
  if (auto applied = apply_stash_with_index_fallback(summary.path, reference, expected_commit, pop,
                                                     *allowance);
      !applied) {
    return std::unexpected(std::move(applied.error()));
  }
  return std::move(*snapshots);
}

}  // namespace

std::expected<std::vector<std::string>, RepositoryError> stash_changed_paths(
    const std::filesystem::path& repository, const std::filesystem::path& worktree,
    std::string_view reference) {
  auto paths = detail::read_paths(repository, {{"stash", "show", "--name-only", "-z",
                                                "--include-untracked", std::string(reference)}});
  if (!paths) return paths;
  return detail::without_directories(worktree, std::move(*paths));
}

std::expected<void, RepositoryError> apply_stash_with_index_fallback(
    const std::filesystem::path& repository, std::string_view reference,
    std::string_view expected_commit, bool pop, IndexFallback fallback) {
  const std::string selector(reference);
  const std::vector<std::string> indexed{"stash", pop ? "pop" : "apply", "--index", selector};
  const auto first = git_command::output_with_env(repository, indexed, {});
  if (!first) return std::unexpected(first.error());
  const auto first_output = combined(*first);
  git_command::record_operation_outcome(repository, indexed, first->status.success(), first_output);
  if (first->status.success()) return {};
  if (!suggests_retry_without_index(first_output) || fallback == IndexFallback::Forbidden) {
    return std::unexpected(RepositoryError::git_failed(failure_text(*first)));
  }

  for (const std::vector<std::string>& cleanup :
       {std::vector<std::string>{"reset", "--hard", "HEAD"},
        std::vector<std::string>{"clean", "-fd"}}) {
    if (auto cleaned = git_command::run_operation(repository, cleanup); !cleaned) {
      return std::unexpected(RepositoryError::git_failed(
          fmt::format("{}\n\n{}\n{}", failure_text(*first), kCleanupFailed, cleaned.error().message())));
    }
  }

  const std::vector<std::string> plain{"stash", "apply", selector};
  const auto retried = git_command::output_with_env(repository, plain, {});
  if (!retried) return std::unexpected(retried.error());
  git_command::record_operation(repository, plain, *retried);
  if (!retried->status.success()) {
    return std::unexpected(
        RepositoryError::git_failed(fmt::format("{}\n{}", kFallbackFailed, failure_text(*retried))));
  }
  if (pop) return drop_if_unchanged(repository, selector, expected_commit);
  return {};
}

namespace {

// Applies the checked entry, recording the undo step; a pop also removes the
// entry, and its undo brings the entry back.
std::expected<StashList, RepositoryError> apply_entry(const std::filesystem::path& path,
                                                      std::string_view reference,
                                                      std::string_view expected_commit, bool pop) {
  const auto summary = open_for_stashes(path, StashAccess::Change);
  if (!summary) return std::unexpected(summary.error());
  if (auto verified = verify_stash(summary->path, reference, expected_commit); !verified) {
    return std::unexpected(verified.error());
  }
  std::optional<undo_actions::StashCommit> removed;
  if (pop) {
    const auto entry = stash_entry(summary->path, reference, expected_commit);
    if (!entry) return std::unexpected(entry.error());
    removed = undo_actions::StashCommit{entry->commit, entry->message};
  }
  auto snapshots = apply_with_snapshots(*summary, reference, expected_commit, pop);
  if (!snapshots) return std::unexpected(std::move(snapshots.error()));
  if (auto recorded = undo_actions::record_stash_apply(
          summary->path, summary->worktree_path,
          fmt::format("{} {}", pop ? "Pop" : "Apply", reference), std::move(*snapshots), removed);
      !recorded) {
    return std::unexpected(std::move(recorded.error()));
  }
  return read_stash_list(*summary);
}

}  // namespace

std::expected<StashList, RepositoryError> apply_stash(const std::filesystem::path& path,
                                                      std::string_view reference,
                                                      std::string_view expected_commit) {
  return apply_entry(path, reference, expected_commit, false);
}

std::expected<StashList, RepositoryError> pop_stash(const std::filesystem::path& path,
                                                    std::string_view reference,
                                                    std::string_view expected_commit) {
  return apply_entry(path, reference, expected_commit, true);
}

std::expected<StashList, RepositoryError> delete_stash(const std::filesystem::path& path,
                                                       std::string_view reference,
                                                       std::string_view expected_commit) {
  const auto summary = open_for_stashes(path, StashAccess::Change);
  if (!summary) return std::unexpected(summary.error());
  const auto entry = stash_entry(summary->path, reference, expected_commit);
  if (!entry) return std::unexpected(entry.error());
  if (auto dropped =
          git_command::run_operation(summary->path, {"stash", "drop", std::string(reference)});
      !dropped) {
    return std::unexpected(std::move(dropped.error()));
  }
  if (auto recorded = undo_actions::record_stash_apply(
          summary->path, summary->worktree_path, fmt::format("Delete {}", reference), {},
          undo_actions::StashCommit{entry->commit, entry->message});
      !recorded) {
    return std::unexpected(std::move(recorded.error()));
  }
  return read_stash_list(*summary);
}

namespace {

// Storing the commit that refs/stash already names adds no entry (Git skips
// an update that leaves the reference where it is), so the newest entry is
// dropped and stored again under the new message. A reference keeps the
// commit reachable in between, and a record the new message, should the
// program stop there (the next stash read then stores it).
std::expected<StashList, RepositoryError> rename_newest_stash(
    const repository::RepositorySummary& summary, const std::string& commit,
    const std::string& message) {
  if (auto kept = keep_for_rename(summary, commit, message); !kept) {
    return std::unexpected(std::move(kept.error()));
  }
  if (auto dropped = drop_if_unchanged(summary.path, stash_selector(0), commit); !dropped) {
    stop_keeping(summary, commit);
    return std::unexpected(std::move(dropped.error()));
  }
  // When the store fails, the reference stays and keeps the commit.
  if (auto stored =
          git_command::run_operation(summary.path, {"stash", "store", "-m", message, commit});
      !stored) {
    return std::unexpected(std::move(stored.error()));
  }
  stop_keeping(summary, commit);
  return read_stash_list(summary);
}

}  // namespace

std::expected<StashList, RepositoryError> rename_stash(const std::filesystem::path& path,
                                                       std::string_view reference,
                                                       std::string_view expected_commit,
                                                       std::string_view message) {
  const auto summary = open_for_stashes(path, StashAccess::Change);
  if (!summary) return std::unexpected(summary.error());
  if (auto verified = verify_stash(summary->path, reference, expected_commit); !verified) {
    return std::unexpected(verified.error());
  }
  const auto trimmed = std::string(support::utf8::trim(message));
  if (trimmed.empty()) return std::unexpected(RepositoryError::refused(std::string(messages::kEmptyMessage)));
  const auto index = stash_index(reference);
  if (!index) return std::unexpected(index.error());
  // Unreachable through Git, which keeps far fewer entries; refused so that
  // the old entry's number below cannot wrap.
  if (*index == std::numeric_limits<std::uint64_t>::max()) {
    return std::unexpected(RepositoryError::refused(std::string(messages::kInvalidReference)));
  }

  const std::string commit(expected_commit);
  if (*index == 0) return rename_newest_stash(*summary, commit, trimmed);
  if (auto stored =
          git_command::run_operation(summary->path, {"stash", "store", "-m", trimmed, commit});
      !stored) {
    return std::unexpected(std::move(stored.error()));
  }
  // The same commit is now stash@{0} under the new message and its old entry
  // one place further down; both are dropped by number only while they still
  // name this commit.
  if (auto dropped = drop_if_unchanged(summary->path, stash_selector(*index + 1), commit);
      !dropped) {
    (void)drop_if_unchanged(summary->path, stash_selector(0), commit);
    return std::unexpected(std::move(dropped.error()));
  }
  return read_stash_list(*summary);
}

}  // namespace quorvanta::stash_actions
