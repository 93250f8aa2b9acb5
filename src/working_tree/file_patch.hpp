#pragma once
// The diff of one working-tree file as the review pane shows it: the unstaged
// side (working-tree file against its staged copy) or the staged side (staged
// copy against HEAD), answered as the shared file-patch record. A file without
// changes on the asked side is answered as a plain listing of its lines.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commit_details/patch_records.hpp"
#include "repository/repository_error.hpp"
#include "working_tree/status_entry.hpp"

namespace quorvanta::working_tree::patch {

using commit_details::patch::CommitFilePatchPayload;
using commit_details::patch::PatchLine;
using commit_details::patch::PatchWhitespace;
using repository::RepositoryError;
using status::WorkingTreeEntry;

// Diff text kept and parsed, and each side's content, are cut here.
inline constexpr std::size_t kPatchCap = 524'288;

std::expected<CommitFilePatchPayload, RepositoryError> query_working_tree_file_patch(
    const std::string& path, const std::string& file_path, bool staged, PatchWhitespace whitespace,
    std::optional<std::uint32_t> context_lines, std::uint64_t generation);

// The Git arguments of the file's diff after "-C <repository>".
std::expected<std::vector<std::string>, RepositoryError> working_tree_patch_arguments(
    const std::optional<std::filesystem::path>& worktree, const WorkingTreeEntry& entry,
    bool staged, PatchWhitespace whitespace, std::optional<std::uint32_t> context_lines);

// Git's raw diff output of the entry on the asked side. Refuses "selected file
// is not staged" and "selected file has no unstaged changes".
std::expected<std::string, RepositoryError> working_tree_patch(
    const std::filesystem::path& repository, const std::optional<std::filesystem::path>& worktree,
    const WorkingTreeEntry& entry, bool staged, PatchWhitespace whitespace,
    std::optional<std::uint32_t> context_lines);

// Refuses a line or hunk action on the unstaged side of a file whose
// working-tree copy a clean filter would change: its diff is shown read
// without the filter (none runs on automatic reads), so its lines are not
// what Git would stage.
std::expected<void, RepositoryError> refuse_without_clean_filter(
    const std::filesystem::path& repository, const WorkingTreeEntry& entry, bool staged);

// The head of that diff output: at most kPatchCap + 1 bytes are kept, the rest
// is only counted, so a diff of any size costs a bounded amount of memory.
struct PatchHead {
  std::string head;
  std::uint64_t byte_count = 0;  // everything Git wrote
  // A Git LFS file on the program's own read: the diff of its pointers, as
  // Git with Git LFS writes it (lfs_files.hpp).
  bool pointers = false;
};
std::expected<PatchHead, RepositoryError> working_tree_patch_head(
    const std::filesystem::path& repository, const std::optional<std::filesystem::path>& worktree,
    const WorkingTreeEntry& entry, bool staged, PatchWhitespace whitespace,
    std::optional<std::uint32_t> context_lines);

struct WorkingTreeContents {
  std::optional<std::string> old_content;
  std::optional<std::string> new_content;
  bool cut = false;
};

// Both sides of the entry's diff, each cut at kPatchCap bytes.
std::expected<WorkingTreeContents, RepositoryError> load_working_tree_contents(
    const std::filesystem::path& repository, const std::optional<std::filesystem::path>& worktree,
    const WorkingTreeEntry& entry, bool staged);

// The listing of an unchanged file.
std::expected<CommitFilePatchPayload, RepositoryError> query_clean_worktree_file(
    const std::optional<std::filesystem::path>& worktree, const std::string& file_path,
    std::uint64_t generation);

// One context line per line of the text, numbered on both sides.
std::expected<std::vector<PatchLine>, RepositoryError> clean_file_patch_lines(
    std::string_view bytes);

}  // namespace quorvanta::working_tree::patch
