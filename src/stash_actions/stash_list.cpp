/*
 * Opens a repository for stash work, reads its stash list, and checks references against it.
 * Opening comes first, since it puts back an interrupted rename whose absence would shift the
 * numbering; listing and single-entry lookup both go through it. Because N in a reference changes
 * when entries are added or dropped, lookups and checks pair the reference with the commit the
 * caller expects, and refuse on a mismatch.
 */
#include "stash_actions/stash_list.hpp"

#include "app_diagnostics/app_diagnostics.hpp"
#include "read_only_git/decline_reason.hpp"
#include "repository/inspection.hpp"
#include "stash_actions/git_reads.hpp"
#include "stash_actions/graph_bases.hpp"
#include "stash_actions/messages.hpp"
#include "stash_actions/rename_keeper.hpp"
#include "support/decimal.hpp"

namespace quorvanta::stash_actions {
namespace {

constexpr std::string_view kReferencePrefix = "stash@{";

}  // namespace

std::expected<repository::RepositorySummary, RepositoryError> open_for_stashes(
    const std::filesystem::path& path, StashAccess access) {
  auto summary = repository::open_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  if (summary->is_bare) return std::unexpected(RepositoryError::refused(std::string(messages::kBareRepository)));
  // Before anything reads or numbers the entries: a rename stopped half way
  // puts its entry back first.
  if (auto restored = restore_stopped_rename(*summary); !restored) {
    // A failed restore is logged and does not stop the opening, so the other stashes can still be
    // listed.
    app_diagnostics::log("stash_rename_not_restored",
                         read_only_git::decline_reason(restored.error().detail()));
  }
  if (access == StashAccess::Change &&
      summary->repository_state != repository::RepositoryState::Clean) {
    return std::unexpected(RepositoryError::refused(std::string(messages::kOperationInProgress)));
  }
  return summary;
}

std::expected<StashList, RepositoryError> read_stash_list(
    const repository::RepositorySummary& summary) {
  const auto output =
      detail::read_output(summary.path, {"stash", "list", std::string(kListFormat)});
  if (!output) return std::unexpected(output.error());
  StashList entries;
  for (const auto line : detail::split_lines(*output)) {
    if (line.empty()) continue;
    auto entry = parse_stash_entry(line);
    // One unreadable line fails the whole list; skipping it would hide a stash from the caller.
    if (!entry) return std::unexpected(std::move(entry.error()));
    entries.push_back(std::move(*entry));
  }
  annotate_rebased_stash_bases(summary.path, summary.head, entries);
  return entries;
}

std::expected<StashList, RepositoryError> list_stashes(const std::filesystem::path& path) {
  const auto summary = open_for_stashes(path, StashAccess::Read);
  if (!summary) return std::unexpected(summary.error());
  return read_stash_list(*summary);
}

std::expected<void, RepositoryError> verify_stash(const std::filesystem::path& repository,
                                                  std::string_view reference,
                                                  std::string_view expected_commit) {
  // Only the outer shape is checked here; what stands between the braces is left to Git. The fixed
  // beginning also keeps the text from being taken for an option.
  if (reference.size() < kReferencePrefix.size() || !reference.starts_with(kReferencePrefix) ||
      !reference.ends_with('}')) {
    return std::unexpected(RepositoryError::refused(std::string(messages::kInvalidReference)));
  }
  const auto resolved =
      detail::read_output(repository, {"rev-parse", "--verify", std::string(reference)});
  if (!resolved) return std::unexpected(resolved.error());
  // After stash@{0} is dropped, the former stash@{1} answers to stash@{0}, so the commit decides.
  // The whole text is compared: a shortened hash does not match.
  if (*resolved != expected_commit) return std::unexpected(RepositoryError::refused(std::string(messages::kListChanged)));
  return {};
}

std::expected<StashEntry, RepositoryError> stash_entry(const std::filesystem::path& path,
                                                       std::string_view reference,
                                                       std::string_view expected_commit) {
  auto entries = list_stashes(path);
  if (!entries) return std::unexpected(std::move(entries.error()));
  for (auto& entry : *entries) {
    if (entry.reference == reference && entry.commit == expected_commit) return std::move(entry);
  }
  return std::unexpected(RepositoryError::refused(std::string(messages::kListChanged)));
}

std::expected<std::uint64_t, RepositoryError> stash_index(std::string_view reference) {
  // Prefix (7) and closing brace (1) make 8, so only a longer text can hold a number: "stash@{}"
  // is refused.
  if (reference.size() <= kReferencePrefix.size() + 1 || !reference.starts_with(kReferencePrefix) ||
      !reference.ends_with('}')) {
    return std::unexpected(RepositoryError::refused(std::string(messages::kInvalidReference)));
  }
  // For "stash@{12}", 10 - 7 - 1 leaves the two characters from position 7, "12".
  const auto number =
      reference.substr(kReferencePrefix.size(), reference.size() - kReferencePrefix.size() - 1);
  const auto index = support::decimal::parse_unsigned(number);
  // Forms Git itself would accept, such as "stash@{yesterday}", are refused here, as are numbers
  // too large.
  if (!index) return std::unexpected(RepositoryError::refused(std::string(messages::kInvalidReference)));
  return *index;
}

}  // namespace quorvanta::stash_actions
