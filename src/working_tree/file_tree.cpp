/*
 * Builds a flat listing of a repository's files with one state each, and writes it as JSON. The
 * query gathers tracked paths, ignored paths and changed entries, then hands all three to a merge
 * keyed by path. A failure in one of these reads ends the query with its error, so no partial tree
 * is returned.
 */
#include "working_tree/file_tree.hpp"

#include "support/utf8.hpp"

#include <map>
#include <utility>

#include "git_command/git_command.hpp"
#include "working_tree/status.hpp"
#include "working_tree/status_readers.hpp"
#include "working_tree/writable_repository.hpp"

namespace quorvanta::working_tree::status {
namespace {

using repository::RepositoryError;

bool is_status(const std::optional<std::string>& status, std::string_view letter) {
  return status && *status == letter;
}

// The empty check has to come first, since back() on an empty string is undefined.
bool names_directory(std::string_view path) { return !path.empty() && path.back() == '/'; }

}  // namespace

std::string_view state_name(RepositoryFileState state) {
  switch (state) {
    case RepositoryFileState::Clean:
      return "clean";
    case RepositoryFileState::Modified:
      return "modified";
    case RepositoryFileState::Added:
      return "added";
    case RepositoryFileState::Ignored:
      return "ignored";
    case RepositoryFileState::Deleted:
      return "deleted";
  }
  // Reached only by a value outside the enumerators, as each case returns.
  return "clean";
}

void to_json(Json& json, const RepositoryFileEntry& entry) {
  json = Json::object();
  json["path"] = entry.path;
  json["state"] = state_name(entry.state);
}

std::expected<Json, std::string> write_json(const RepositoryFileTreePayload& payload) {
  // Done first because it can fail, so an error returns before the rest is built.
  auto repository = repository::write_json(payload.repository);
  if (!repository) return std::unexpected(std::move(repository.error()));
  Json json = Json::object();
  json["contractVersion"] = payload.contract_version;
  json["generation"] = payload.generation;
  json["repository"] = std::move(*repository);
  json["entries"] = payload.entries;
  return json;
}

RepositoryFileState changed_entry_state(const WorkingTreeEntry& entry) {
  // The order of the tests settles entries that match several: ignored wins over everything, and a
  // deletion on either side wins over an addition, so index "A" with working tree "D" gives
  // Deleted.
  if (entry.ignored) return RepositoryFileState::Ignored;
  if (is_status(entry.index_status, "D") || is_status(entry.worktree_status, "D")) {
    return RepositoryFileState::Deleted;
  }
  // Without an index status, a tracked file differs only in the working tree and counts as
  // Modified. An untracked entry becomes Added whatever its index status says, short of "D".
  if (!entry.index_status || entry.untracked) {
    return entry.untracked ? RepositoryFileState::Added : RepositoryFileState::Modified;
  }
  if (is_status(entry.index_status, "A")) return RepositoryFileState::Added;
  // Other index letters, such as "M" or "R", end here, so a renamed file shows as Modified under
  // its new path.
  return RepositoryFileState::Modified;
}

std::vector<RepositoryFileEntry> file_tree_entries(std::string_view tracked_output,
                                                   std::string_view ignored_output,
                                                   const std::vector<WorkingTreeEntry>& changed) {
  // std::string compares as unsigned bytes, which is the order the tree wants.
  std::map<std::string, RepositoryFileState> states;
  // A tracked file with an unstaged edit enters as Clean here and is overwritten with Modified by
  // the last loop; running the loops in another order would lose that state.
  for (auto& path : nul_separated_paths(tracked_output)) {
    states.insert_or_assign(std::move(path), RepositoryFileState::Clean);
  }
  for (auto& path : nul_separated_paths(ignored_output)) {
    if (names_directory(path)) continue;
    states.insert_or_assign(std::move(path), RepositoryFileState::Ignored);
  }
  for (const auto& entry : changed) {
    if (names_directory(entry.path)) continue;
    states.insert_or_assign(entry.path, changed_entry_state(entry));
  }
  // The map already yields the paths sorted. Names are decoded only after the merge, so two paths
  // that differ just in invalid bytes stay separate entries even if they then read the same.
  std::vector<RepositoryFileEntry> entries;
  entries.reserve(states.size());
  // The tree shows names; one that is not UTF-8 reads with U+FFFD.
  for (auto& [path, state] : states) entries.push_back({support::utf8::decode_lossy(path), state});
  return entries;
}

std::expected<RepositoryFileTreePayload, RepositoryError> query_repository_file_tree(
    const std::string& path, std::uint64_t generation) {
  auto summary = writable_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  // Refers into the summary, so the summary may be moved into the payload only after the last Git
  // read.
  const auto& repository = summary->path;

  auto tracked = git_command::checked_output_with_env(repository, {"ls-files", "-z"}, {});
  if (!tracked) return std::unexpected(std::move(tracked.error()));
  // `--ignored` needs exclude patterns to match against, which `--exclude-standard` takes from
  // Git's usual ignore files.
  auto ignored = git_command::checked_output_with_env(
      repository, {"ls-files", "--others", "--ignored", "--exclude-standard", "-z"}, {});
  if (!ignored) return std::unexpected(std::move(ignored.error()));
  auto changed = changed_entries_without_stats(repository);
  if (!changed) return std::unexpected(std::move(changed.error()));

  RepositoryFileTreePayload payload;
  payload.generation = generation;
  payload.entries = file_tree_entries(tracked->stdout_bytes, ignored->stdout_bytes, *changed);
  payload.repository = std::move(*summary);
  return payload;
}

}  // namespace quorvanta::working_tree::status
