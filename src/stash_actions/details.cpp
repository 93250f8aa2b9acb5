/*
 * Reads a stash as if it were an ordinary commit. Both queries first check that the reference
 * still names the expected commit, then read by that commit id. Tracked changes come from the
 * stash commit itself and untracked files from its third parent, when it has one; the details
 * merge the two, and the patch query looks in the same order, so that a file listed by the first
 * can be opened by the second.
 */
#include "stash_actions/details.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "commit_details/git.hpp"
#include "repository/inspection.hpp"
#include "stash_actions/messages.hpp"
#include "stash_actions/stash_list.hpp"

namespace quorvanta::stash_actions {
namespace {

using commit_details::CommitDetailsPayload;

// A stash made with untracked files keeps them in a third, parentless commit.
constexpr std::size_t kUntrackedParent = 2;

// The repository path every read works in, once the reference still names the
// commit the interface showed.
std::expected<std::filesystem::path, RepositoryError> checked_repository(
    const std::filesystem::path& path, std::string_view reference,
    std::string_view expected_commit) {
  auto summary = repository::open_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  // References such as stash@{0} are positions and shift when an entry is added or dropped, so the
  // position is checked against the commit before anything is read.
  if (auto verified = verify_stash(summary->path, reference, expected_commit); !verified) {
    return std::unexpected(verified.error());
  }
  return std::move(summary->path);
}

// The member pointer chooses which count to add up. A file without a count adds nothing: counts of
// 3, none and 4 give 7.
std::uint64_t total(const std::vector<commit_details::files::ChangedFile>& files,
                    std::optional<std::uint64_t> commit_details::files::ChangedFile::*count) {
  std::uint64_t sum = 0;
  for (const auto& file : files) sum += (file.*count).value_or(0);
  return sum;
}

}  // namespace

std::expected<CommitDetailsPayload, RepositoryError> query_stash_details(
    const std::filesystem::path& path, std::string_view reference, std::string_view expected_commit,
    std::uint64_t generation) {
  const auto repository = checked_repository(path, reference, expected_commit);
  if (!repository) return std::unexpected(repository.error());
  // Reads by commit id and not by reference, so a list that shifts after the check cannot switch
  // the answer to another stash.
  auto details = commit_details::query_commit_details_in_repository(*repository, expected_commit,
                                                                    std::nullopt, generation);
  if (!details) return details;
  auto& commit = details->commit;
  // The parents of a stash are the base commit, the index commit and, if untracked files were
  // saved, their commit. With two parents, 2 <= 2 returns the details as they are; with three, the
  // files at index 2 are added.
  if (commit.parents.size() <= kUntrackedParent) return details;

  auto untracked = commit_details::query_commit_details_in_repository(
      *repository, commit.parents[kUntrackedParent], std::nullopt, generation);
  if (!untracked) return std::unexpected(std::move(untracked.error()));
  for (auto& file : untracked->commit.files) {
    // A path that the stash commit already lists keeps that entry, so no path is added twice.
    const bool listed = std::ranges::any_of(
        commit.files, [&file](const auto& known) { return known.path == file.path; });
    if (!listed) commit.files.push_back(std::move(file));
  }
  // Totals are counted again over the merged list; those from the first query do not include the
  // files just added.
  commit.additions = total(commit.files, &commit_details::files::ChangedFile::additions);
  commit.deletions = total(commit.files, &commit_details::files::ChangedFile::deletions);
  return details;
}

std::expected<commit_details::patch::CommitFilePatchPayload, RepositoryError>
query_stash_file_patch(const std::filesystem::path& path, std::string_view reference,
                       std::string_view expected_commit,
                       const commit_details::patch::FilePatchRequest& request) {
  // Both paths are checked before the repository is opened, so a malformed request fails without
  // running Git. The old path is checked only when the request carries one.
  for (const auto& file : {std::optional<std::string>(request.file_path), request.old_path}) {
    if (!file) continue;
    if (auto valid = commit_details::git::check_file_path(*file); !valid) {
      return std::unexpected(valid.error());
    }
  }
  const auto repository = checked_repository(path, reference, expected_commit);
  if (!repository) return std::unexpected(repository.error());
  const auto details = commit_details::query_commit_details_in_repository(
      *repository, expected_commit, std::nullopt, request.generation);
  if (!details) return std::unexpected(details.error());
  const auto& commit = details->commit;
  // The stash commit is searched before the untracked one, matching query_stash_details, where its
  // entry wins for a path found in both.
  const bool tracked = std::ranges::any_of(
      commit.files, [&request](const auto& file) { return file.path == request.file_path; });
  if (tracked) {
    // Uses the parent the details were compared with, so the patch agrees with the counts shown
    // beside the file.
    return commit_details::patch::query_commit_file_patch_in_repository(
        *repository, expected_commit, commit.compared_parent, request);
  }
  // The commit of untracked files has no parent of its own, hence no parent to compare with. A
  // stash with only two parents falls through to the refusal.
  if (commit.parents.size() > kUntrackedParent) {
    return commit_details::patch::query_commit_file_patch_in_repository(
        *repository, commit.parents[kUntrackedParent], std::nullopt, request);
  }
  return std::unexpected(RepositoryError::refused(std::string(messages::kFileNotInStash)));
}

}  // namespace quorvanta::stash_actions
