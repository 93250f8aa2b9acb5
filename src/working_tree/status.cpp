/*
 * Answers a status request either by confirming that the caller's fingerprint still holds or by
 * collecting the changed paths with their line counts. The full read opens the repository, takes
 * entries from libgit2 or the git command line, settles conflicts and Git LFS files, and computes
 * a new fingerprint last. The command-line route first reads paths in porcelain v2 or v1, then
 * fills the counts from separate numstat runs. A suspect file named by the library is handed to
 * each Git run of that route. The switch to v1 is one global flag, not a setting per repository.
 */
#include "working_tree/status.hpp"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "app_diagnostics/app_diagnostics.hpp"
#include "git_command/bounded_read.hpp"
#include "git_command/git_command.hpp"
#include "git_read_backend/git_read_backend.hpp"
#include "read_only_git/decline_reason.hpp"
#include "repository/inspection.hpp"
#include "support/clock.hpp"
#include "support/regular_file.hpp"
#include "support/utf8.hpp"
#include "commit_details/patch_notes.hpp"
#include "tool_compatibility/version_gate.hpp"
#include "working_tree/lfs_files.hpp"
#include "working_tree/library_status.hpp"
#include "working_tree/line_count.hpp"
#include "working_tree/status_fingerprint.hpp"
#include "working_tree/status_reader_choice.hpp"
#include "working_tree/status_readers.hpp"

namespace quorvanta::working_tree::status {
namespace {

std::expected<PorcelainV2, RepositoryError> porcelain_v2_entries(
    const std::filesystem::path& repository, const std::optional<std::string>& suspect) {
  auto output = git_command::bounded_checked_output(
      repository, {"status", "--porcelain=v2", "-z", "--untracked-files=all", "--renames"}, suspect);
  if (!output) return std::unexpected(std::move(output.error()));
  return parse_porcelain_v2_with_index(output->stdout_bytes);
}

// The changed paths with what the status run said of the index; nothing of
// the index from the older format.
std::expected<StatusWithIndex, RepositoryError> changed_entries_with_index(
    const std::filesystem::path& repository, const std::optional<std::string>& suspect) {
  // Porcelain v1 names no modes or object ids, so the index half stays empty.
  const auto older_format = [&]() -> std::expected<StatusWithIndex, RepositoryError> {
    auto entries = status_entries_v1(repository, suspect);
    if (!entries) return std::unexpected(std::move(entries.error()));
    return StatusWithIndex{std::move(*entries), {}};
  };
  if (tool_compatibility::GIT_STATUS_V1_FALLBACK.load()) return older_format();
  auto read = porcelain_v2_entries(repository, suspect);
  if (read) return StatusWithIndex{std::move(read->entries), std::move(read->index)};
  // A read this program stopped would stop the same way in the older format.
  if (read.error().kind() == RepositoryError::Kind::Refused) {
    return std::unexpected(std::move(read.error()));
  }
  // The flag is set only after v1 has worked. A failure both formats share, such as a damaged
  // repository, therefore leaves v2 in use and reports the v2 error.
  auto fallback = older_format();
  if (!fallback) return std::unexpected(std::move(read.error()));
  tool_compatibility::GIT_STATUS_V1_FALLBACK.store(true);
  return fallback;
}

}  // namespace

// The quick stamp is taken before the entries are read and the fingerprint is built after. A
// change made while the status runs thus leaves an outdated stamp in the answer, and the next poll
// reads again instead of trusting it. A failed opening, entry read or LFS check goes straight back
// to the caller.
std::expected<WorkingTreeStatusPayload, RepositoryError> query_working_tree_status(
    const std::string& path, std::uint64_t generation, const std::optional<std::string>& known,
    const EntryReader& read_entries) {
  // Nothing the last answer depends on moved: no status run at all.
  if (known && still_holds(path, *known)) {
    // The repository and entries keep their defaults here; write_json leaves them out when
    // unchanged is set.
    WorkingTreeStatusPayload unchanged;
    unchanged.generation = generation;
    unchanged.fingerprint = *known;
    unchanged.unchanged = true;
    return unchanged;
  }
  // Read before the status runs (see quick_stamp_now).
  const auto quick_before = quick_stamp_now(path);
  // The status lists the unmerged paths itself, so the opening does not read
  // them a second time: on a large tree that read costs a good part of a poll.
  auto summary = repository::open_repository(path, repository::UnmergedCheck::LeftToCaller);
  if (!summary) return std::unexpected(std::move(summary.error()));
  if (summary->is_bare) {
    return std::unexpected(
        RepositoryError::refused("bare repositories do not have a working tree"));
  }
  auto entries = read_entries(summary->path, summary->worktree_path);
  if (!entries) return std::unexpected(std::move(entries.error()));
  // The opening left unmerged paths unread, so Clean may still hide a conflict. Any other state it
  // reported is kept, even when entries are conflicted.
  if (summary->repository_state == repository::RepositoryState::Clean &&
      std::ranges::any_of(*entries, [](const auto& entry) { return entry.conflicted; })) {
    summary->repository_state = repository::RepositoryState::Conflict;
  }
  // No filter ran: Git LFS files are judged by their pointers, as Git with
  // Git LFS shows them.
  auto judged = lfs::judge_status_entries(summary->path, summary->worktree_path, *entries);
  if (!judged) return std::unexpected(std::move(judged.error()));
  // The binary search below needs the judged paths in order.
  std::ranges::sort(*judged);
  // These views point into the entries, so the filter check has to finish before the entries move
  // into the payload.
  std::vector<std::string_view> compared;
  for (const auto& entry : *entries) {
    if (entry.unstaged && !std::ranges::binary_search(*judged, entry.path)) compared.push_back(entry.path);
  }
  auto without_clean_filter =
      commit_details::patch::paths_without_clean_filter(summary->path, compared);
  WorkingTreeStatusPayload payload{1, generation, std::move(*summary), std::move(*entries),
                                   std::move(without_clean_filter)};
  payload.fingerprint = status_fingerprint(path, payload, quick_before);
  // A full read can still match, for example when both quick halves are "-" and the rest of the
  // answer is the same. The entries are cleared only now because the fingerprint covers them.
  if (known && *known == payload.fingerprint) {
    payload.unchanged = true;
    payload.entries.clear();
  }
  return payload;
}

// The library reader first when its backend is in effect and the index is
// small enough for it to be the faster one; a refusal is no error, the
// command line answers.
std::expected<Entries, RepositoryError> query_status_entries(
    const std::filesystem::path& repository, const std::optional<std::filesystem::path>& worktree) {
  bool use_library = git_read_backend::status().uses_library();
  if (use_library) {
    const auto entries = index_entry_count(repository);
    // An index whose count cannot be read stays with the library, while a count equal to the
    // threshold already goes to the command line.
    if (entries && *entries >= kCommandLineFromEntries) {
      use_library = false;
      app_diagnostics::log("status_read_backend",
                           fmt::format("backend=cli reason=index_entries={} threshold={}",
                                       *entries, kCommandLineFromEntries));
    }
  }
  std::optional<std::string> suspect;
  if (use_library) {
    // The time covers the library attempt alone, also when the command line takes over afterwards.
    const auto started = std::chrono::steady_clock::now();
    auto entries = library::collect(repository, worktree);
    app_diagnostics::log(
        "status_read_backend",
        fmt::format("backend={} elapsed_ms={}{}", entries ? "libgit2" : "cli_fallback",
                    support::clock::whole_millis(std::chrono::steady_clock::now() - started),
                    entries ? "" : read_only_git::decline_reason(entries.error().detail())));
    if (entries) return entries;
    // The library found a file Git may wait on too: Git gets the short bound.
    if (support::is_not_regular_file_text(entries.error().detail())) suspect = entries.error().detail();
  }
  // Reached when the library is not in effect, the index is too large or the library refused; only
  // the last case can have set a suspect.
  return cli_status_entries(repository, worktree, suspect);
}

// The paths come first because their flags decide which diffs the counting step runs. A failed
// diff fails the whole answer rather than returning entries without counts.
std::expected<Entries, RepositoryError> cli_status_entries(
    const std::filesystem::path& repository, const std::optional<std::filesystem::path>& worktree,
    const std::optional<std::string>& suspect) {
  auto entries = changed_entries_without_stats(repository, suspect);
  if (!entries) return entries;
  if (auto applied = apply_diff_stats(repository, worktree, *entries, suspect); !applied) {
    return std::unexpected(std::move(applied.error()));
  }
  return entries;
}

std::expected<Entries, RepositoryError> changed_entries_without_stats(
    const std::filesystem::path& repository, const std::optional<std::string>& suspect) {
  auto read = changed_entries_with_index(repository, suspect);
  if (!read) return std::unexpected(std::move(read.error()));
  return std::move(read->entries);
}

// Porcelain v1 has no submodule field, so a second run, ls-files --stage, supplies the gitlink
// paths that mark submodules.
std::expected<Entries, RepositoryError> status_entries_v1(const std::filesystem::path& repository,
                                                          const std::optional<std::string>& suspect) {
  auto output = git_command::bounded_checked_output(
      repository, {"status", "--porcelain=v1", "-z", "--untracked-files=all", "--renames"}, suspect);
  if (!output) return std::unexpected(std::move(output.error()));
  auto entries = parse_porcelain_v1(output->stdout_bytes);
  if (!entries) return entries;
  // Untracked paths are not in the index and so cannot be gitlinks, which saves the second run. An
  // empty list passes this test too.
  if (std::ranges::all_of(*entries, [](const auto& entry) { return entry.untracked; })) {
    return entries;
  }
  auto stage = git_command::bounded_checked_output(repository, {"ls-files", "--stage", "-z"}, suspect);
  if (!stage) return std::unexpected(std::move(stage.error()));
  const auto gitlinks = gitlink_paths(stage->stdout_bytes);
  for (auto& entry : *entries) {
    if (gitlinks.contains(entry.path)) entry.submodule = true;
  }
  return entries;
}

std::expected<StatusWithIndex, RepositoryError> status_entries_with_index(
    const std::filesystem::path& repository) {
  auto read = changed_entries_with_index(repository, std::nullopt);
  if (!read) return read;
  auto ignored = git_command::bounded_checked_output(
      repository, {"ls-files", "--others", "--ignored", "--exclude-standard", "--directory", "-z"});
  if (!ignored) return std::unexpected(std::move(ignored.error()));
  for (auto& path : nul_separated_paths(ignored->stdout_bytes)) {
    // An ignored path is one the index does not hold.
    read->index.insert_or_assign(path, std::nullopt);
    // The map took a copy of the path as its key, so the move has to come after that insertion.
    read->entries.push_back(ignored_entry(std::move(path)));
  }
  return read;
}

std::expected<Entries, RepositoryError> status_entries_without_stats(
    const std::filesystem::path& repository) {
  auto read = status_entries_with_index(repository);
  if (!read) return std::unexpected(std::move(read.error()));
  return std::move(read->entries);
}

// No worktree is passed on, so untracked files get no count of added lines here, though their
// deletions still read 0.
std::expected<Entries, RepositoryError> status_entries(const std::filesystem::path& repository) {
  auto entries = status_entries_without_stats(repository);
  if (!entries) return entries;
  if (auto applied = apply_diff_stats(repository, std::nullopt, *entries); !applied) {
    return std::unexpected(std::move(applied.error()));
  }
  return entries;
}

// Each diff runs only when some entry has that side changed: a lone " M" entry starts one diff
// without --cached, and a tree with just untracked files starts none. Counts are written only
// after the needed diffs have succeeded, so a failure leaves the entries as they were.
std::expected<void, RepositoryError> apply_diff_stats(
    const std::filesystem::path& repository, const std::optional<std::filesystem::path>& worktree,
    Entries& entries, const std::optional<std::string>& suspect) {
  NumstatMap staged;
  NumstatMap unstaged;
  if (std::ranges::any_of(entries, [](const auto& entry) { return entry.staged; })) {
    auto map = diff_numstat(repository, true, suspect);
    if (!map) return std::unexpected(std::move(map.error()));
    staged = std::move(*map);
  }
  if (std::ranges::any_of(entries, [](const auto& entry) { return entry.unstaged; })) {
    auto map = diff_numstat(repository, false, suspect);
    if (!map) return std::unexpected(std::move(map.error()));
    unstaged = std::move(*map);
  }
  // Matching goes by path, which for a rename is the new name. A path that is absent from a map
  // keeps its counts unset, which is not the same as 0.
  for (auto& entry : entries) {
    if (const auto found = staged.find(entry.path); found != staged.end()) {
      std::tie(entry.staged_additions, entry.staged_deletions) = found->second;
    }
    if (const auto found = unstaged.find(entry.path); found != unstaged.end()) {
      std::tie(entry.unstaged_additions, entry.unstaged_deletions) = found->second;
    }
    // Git's diffs do not list untracked files, so their lines are counted from disk and all taken
    // as added.
    if (entry.untracked) {
      entry.unstaged_additions =
          worktree ? count_text_file_lines(*worktree / entry.path) : std::nullopt;
      entry.unstaged_deletions = 0;
    }
  }
  return {};
}

std::expected<NumstatMap, RepositoryError> diff_numstat(const std::filesystem::path& repository,
                                                        bool cached,
                                                        const std::optional<std::string>& suspect) {
  // Names as Git stores them (`-z`), a rename under its new name.
  std::vector<std::string> arguments{"diff", "--numstat", "-z"};
  // With --cached Git compares the index with HEAD; without it, the working tree with the index.
  if (cached) arguments.emplace_back("--cached");
  auto output = git_command::bounded_output(repository, arguments, suspect);
  if (!output) return std::unexpected(std::move(output.error()));
  // Checked here so that the error can carry standard output and standard error together.
  if (!output->status.success()) {
    return std::unexpected(RepositoryError::git_failed(
        git_command::combined_output_bytes(output->stdout_bytes, output->stderr_bytes)));
  }
  NumstatMap map;
  for (auto& line : parse_numstat(output->stdout_bytes)) {
    map.insert_or_assign(std::move(line.path), std::pair{line.additions, line.deletions});
  }
  return map;
}

}  // namespace quorvanta::working_tree::status
