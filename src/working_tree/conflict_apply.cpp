/*
 * Carries out a conflict choice on the working tree. apply_conflict_resolution first makes sure
 * that the repository is writable, the path is still conflicted and the file reads as the caller
 * expects; only then does it fetch both index stages and ask delete_modify_resolution_file for a
 * plan. The plan removes the file, writes one stage's blob, or has replace_conflict_block build
 * new contents from the bytes read earlier. Each refusal before the write leaves the file
 * untouched, and after it the conflict is queried again for the answer.
 */
#include "working_tree/conflict_apply.hpp"

#include <algorithm>
#include <string_view>
#include <utility>
#include <variant>

#include "git_command/git_command.hpp"
#include "support/utf8.hpp"
#include "undo_actions/worktree_files.hpp"
#include "working_tree/path_command.hpp"
#include "working_tree/status.hpp"
#include "working_tree/writable_repository.hpp"

namespace quorvanta::working_tree::conflict {
namespace {

using repository::RepositoryError;
using undo_actions::BlobSnapshot;

constexpr std::string_view kRegularMode = "100644";

// One record of `ls-files --stage -z`: "<mode> <object> <stage>\t<path>".
struct StageRecord {
  // These views point into the listing's bytes, so a record must not outlive the listing it was
  // parsed from.
  std::string_view mode;
  std::string_view object_id;
  char stage = '0';
  std::string_view path;
};

std::optional<StageRecord> parse_stage_record(std::string_view record) {
  // The first tab ends the fields; later tabs belong to the path, which -z leaves unquoted.
  const auto tab = record.find('\t');
  if (tab == std::string_view::npos) return std::nullopt;
  const auto fields = record.substr(0, tab);
  const auto first = fields.find(' ');
  const auto second = fields.rfind(' ');
  // There must be two separate spaces with exactly one character after the last. For "100644 ab12
  // 2" the spaces are at 6 and 11 and the size is 13, so 11 + 2 matches and the stage is '2'.
  if (first == std::string_view::npos || second == first || second + 2 != fields.size()) {
    return std::nullopt;
  }
  return StageRecord{fields.substr(0, first), fields.substr(first + 1, second - first - 1),
                     fields.back(), record.substr(tab + 1)};
}

// The blob's exact bytes; absent when Git cannot show it.
std::expected<std::optional<BlobSnapshot>, RepositoryError> stage_blob(
    const std::filesystem::path& repository, const StageRecord& record) {
  auto blob = git_command::output_with_env(
      repository, {"cat-file", "blob", std::string(record.object_id)}, {});
  if (!blob) return std::unexpected(std::move(blob.error()));
  if (!blob->status.success()) return std::nullopt;
  return BlobSnapshot{std::move(blob->stdout_bytes), std::string(record.mode)};
}

// The text the conflict view shows for these bytes: empty for a binary file,
// otherwise the bytes with invalid UTF-8 replaced.
std::string view_text(std::string_view bytes) {
  if (bytes.find('\0') != std::string_view::npos) return {};
  return support::utf8::decode_lossy(bytes);
}

// Checks the path's form before asking for the status, then wants an exact match with an entry
// marked conflicted. A file staged since the view was drawn is therefore refused.
std::expected<void, RepositoryError> require_conflicted(const std::filesystem::path& repository,
                                                        const std::string& file_path) {
  if (auto plain = undo_actions::check_worktree_path(file_path); !plain) return plain;
  auto entries = status::changed_entries_without_stats(repository);
  if (!entries) return std::unexpected(std::move(entries.error()));
  const bool conflicted = std::ranges::any_of(*entries, [&](const status::WorkingTreeEntry& entry) {
    return entry.conflicted && entry.path == file_path;
  });
  if (!conflicted) return std::unexpected(RepositoryError::refused("selected file is no longer conflicted"));
  return {};
}

}  // namespace

std::expected<ConflictSides, RepositoryError> conflict_side_blobs(
    const std::filesystem::path& repository, const std::string& path) {
  auto listing = git_command::checked_output_with_env(
      repository, {"ls-files", "--stage", "-z", "--", git::literal_pathspec(path)}, {});
  if (!listing) return std::unexpected(std::move(listing.error()));
  ConflictSides sides;
  for (std::string_view rest = listing->stdout_bytes; !rest.empty();) {
    // Without a final zero byte, end is npos: substr then takes all that is left and remove_prefix
    // empties rest, so the loop ends.
    const auto end = rest.find('\0');
    const auto record = parse_stage_record(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    // A pathspec that names a directory also matches the files below it, so the path is compared
    // again. Unparsable records are skipped, not reported.
    if (!record || record->path != path) continue;
    // Stage 1 is the common ancestor and stage 0 a merged entry; neither is a side to choose.
    if (record->stage != '2' && record->stage != '3') continue;
    auto blob = stage_blob(repository, *record);
    if (!blob) return std::unexpected(std::move(blob.error()));
    (record->stage == '2' ? sides.current : sides.incoming) = std::move(*blob);
  }
  return sides;
}

std::expected<ConflictResolutionPayload, RepositoryError> apply_conflict_resolution(
    const std::string& repository_path, const std::string& file_path, std::size_t conflict_index,
    ConflictResolutionChoice choice, const std::optional<std::string>& custom_content,
    const std::optional<std::string>& expected_worktree) {
  auto summary = writable_repository(repository_path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  if (!summary->worktree_path) return std::unexpected(RepositoryError::refused("repository has no working tree"));
  const auto& repository = summary->path;
  const auto& worktree = *summary->worktree_path;
  if (auto conflicted = require_conflicted(repository, file_path); !conflicted) {
    return std::unexpected(std::move(conflicted.error()));
  }

  auto file = undo_actions::read_worktree_blob(worktree, file_path);
  if (!file) return std::unexpected(std::move(file.error()));
  // A missing file reads as empty bytes, so a delete/modify conflict can still be resolved when
  // nothing is on disk. The view borrows from `file`, which must live until the write.
  const std::string_view bytes = *file ? std::string_view((*file)->contents) : std::string_view();
  // The caller holds the text the view showed, not the raw bytes, so the bytes get the same
  // conversion before comparing. For a binary or missing file the matching text is empty.
  if (expected_worktree && *expected_worktree != view_text(bytes)) {
    return std::unexpected(RepositoryError::refused(
        "conflicted file changed outside the app; refresh the conflict view before applying a "
        "planned resolution"));
  }

  auto sides = conflict_side_blobs(repository, file_path);
  if (!sides) return std::unexpected(std::move(sides.error()));
  // The plan comes from the index stages alone: one side absent means delete/modify, whatever the
  // working-tree file holds.
  auto plan = delete_modify_resolution_file(choice, sides->current, sides->incoming);
  if (!plan) return std::unexpected(std::move(plan.error()));

  std::expected<void, RepositoryError> written;
  if (std::holds_alternative<RemoveFile>(*plan)) {
    written = undo_actions::remove_worktree_file(worktree, file_path);
  } else if (const auto* stage = std::get_if<WriteStage>(&*plan)) {
    written = undo_actions::write_worktree_file(worktree, file_path, stage->blob);
  } else {
    // Works on the raw bytes, not the decoded text, so invalid UTF-8 outside the block survives.
    // Empty bytes hold no block, so a missing file is refused here.
    auto replaced = replace_conflict_block(bytes, conflict_index, choice, custom_content);
    if (!replaced) return std::unexpected(std::move(replaced.error()));
    // Keeps the file's own mode, so resolving a block in an executable script leaves it
    // executable.
    const std::string mode = *file ? (*file)->mode : std::string(kRegularMode);
    written = undo_actions::write_worktree_file(worktree, file_path,
                                                BlobSnapshot{std::move(*replaced), mode});
  }
  if (!written) return std::unexpected(std::move(written.error()));
  return query_conflict_resolution(repository_path, file_path);
}

}  // namespace quorvanta::working_tree::conflict
