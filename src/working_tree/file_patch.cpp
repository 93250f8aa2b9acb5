#include "working_tree/file_patch.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <future>

#include "commit_details/blame_cache.hpp"
#include "commit_details/capped_run.hpp"
#include "commit_details/patch_lines.hpp"
#include "commit_details/patch_notes.hpp"
#include "git_command/git_command.hpp"
#include "git_command/run_origin.hpp"
#include "support/files.hpp"
#include "support/process.hpp"
#include "support/unique_fd.hpp"
#include "support/utf8.hpp"
#include "working_tree/compared_sizes.hpp"
#include "working_tree/file_status.hpp"
#include "working_tree/file_target.hpp"
#include "working_tree/index_text.hpp"
#include "working_tree/lfs_files.hpp"
#include "working_tree/path_command.hpp"
#include "working_tree/status.hpp"

namespace quorvanta::working_tree::patch {
namespace {

using commit_details::patch::CommitFilePatch;
using commit_details::patch::PatchLineEnding;
using commit_details::patch::PatchLineKind;

constexpr std::uint32_t kDefaultContext = 3;
constexpr std::uint32_t kMaxContext = 100'000;

// Git holds both sides of a file's diff whole and builds line records several
// times their size (1.1 GB for a one-line change in a 190 MB file, and 12 s).
// Past this size (kLargestComparedFile) Git compares the file as binary, as it
// does by itself past 512 MiB: it hashes the file as it streams it and loads
// neither side.
constexpr std::string_view kLargestFileDiffed = "core.bigFileThreshold=32m";
static_assert(kLargestComparedFile == 32u << 20, "the threshold Git is given");

// This program's own refusal, read as the text alone.
struct Side {
  std::optional<std::string> text;
  bool cut = false;
};

Side cut_side(std::optional<std::string> bytes) {
  if (!bytes) return {};
  const bool cut = bytes->size() > kPatchCap;
  return {support::utf8::decode_lossy(std::string_view(*bytes).substr(0, kPatchCap)), cut};
}

std::expected<Side, RepositoryError> copy_side(const std::filesystem::path& repository,
                                               CopySource source, std::string_view path) {
  auto bytes = optional_git_path_output(repository, source, path, kPatchCap + 1);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return cut_side(std::move(*bytes));
}

// The working-tree file, none when it is missing (or there is no working tree).
std::expected<Side, RepositoryError> worktree_side(
    const std::optional<std::filesystem::path>& worktree, std::string_view path) {
  if (!worktree) return Side{};
  auto file = worktree_file(*worktree, path);
  if (!file) return std::unexpected(std::move(file.error()));
  // A tracked file replaced by a folder is gone from the working tree, as
  // `git diff` shows it: a deletion.
  std::error_code kind_error;
  if (std::filesystem::is_directory(std::filesystem::symlink_status(file->location, kind_error))) {
    return Side{};
  }
  auto bytes = support::files::read_head(file->location, kPatchCap + 1);
  if (!bytes) {
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(file->location, error))) {
      return Side{};
    }
    return std::unexpected(RepositoryError::refused("could not read working-tree file: " + bytes.error()));
  }
  return cut_side(std::move(*bytes));
}

bool has_unstaged_side(const WorkingTreeEntry& entry) {
  return entry.unstaged || entry.untracked || entry.conflicted;
}

using DiffOutput = std::expected<PatchHead, RepositoryError>;
using ContentsOutput = std::expected<WorkingTreeContents, RepositoryError>;

// The diff and both sides of the entry, each started on its own thread. A
// side that is refused reads no contents.
struct PendingDiff {
  std::future<DiffOutput> output;
  std::future<ContentsOutput> contents;
};

PendingDiff start_diff(const repository::RepositorySummary& summary, const WorkingTreeEntry& entry,
                       bool staged, PatchWhitespace whitespace,
                       std::optional<std::uint32_t> context_lines) {
  const bool refused = staged && !entry.staged;
  PendingDiff pending;
  pending.output = std::async(std::launch::async, git_command::carry_origin([&summary, entry, staged,
                                                                        whitespace, context_lines] {
    return working_tree_patch_head(summary.path, summary.worktree_path, entry, staged,
                                   whitespace, context_lines);
  }));
  pending.contents = std::async(refused ? std::launch::deferred : std::launch::async,
                                git_command::carry_origin([&summary, entry, staged] {
                                  return load_working_tree_contents(
                                      summary.path, summary.worktree_path, entry, staged);
                                }));
  return pending;
}

// A tracked file without a rename, as every diff of a plain modification
// reads it. Its diff and sides are started before the file's status entry
// is known, and used when the entry turns out to read the same.
WorkingTreeEntry plain_tracked_entry(const std::string& file_path) {
  WorkingTreeEntry entry;
  entry.path = file_path;
  entry.staged = true;
  entry.unstaged = true;
  return entry;
}

// Whether the entry's diff on the asked side runs the same Git arguments and
// reads the same sides as the plain tracked entry's.
bool reads_as_plain_tracked(const WorkingTreeEntry& entry, bool staged) {
  if (entry.untracked || entry.old_path) return false;
  return staged ? entry.staged : has_unstaged_side(entry);
}

// A path the early start leaves alone: a directory would diff all it holds.
bool may_start_early(const std::optional<std::filesystem::path>& worktree,
                     const std::string& file_path) {
  if (!worktree) return false;
  struct stat status {};
  if (::lstat((*worktree / file_path).c_str(), &status) != 0) return errno == ENOENT;
  return !S_ISDIR(status.st_mode);
}

// What the diff lacks for want of the repository's own programs: its
// textconv on any side, its clean filter where the working-tree file is a side.
// A Git LFS file's pointers are compared as Git with Git LFS compares them,
// and a file gone from the working tree has nothing a filter would clean.
std::vector<std::string> skipped_program_notes(const std::filesystem::path& repository,
                                               const WorkingTreeEntry& entry, bool staged,
                                               bool pointers) {
  const bool deleted = entry.worktree_status == "D";
  std::vector<std::string_view> paths{entry.path};
  if (entry.old_path && *entry.old_path != entry.path) paths.push_back(*entry.old_path);
  using commit_details::patch::ComparedSides;
  return commit_details::patch::skipped_program_notes(
      repository, paths,
      staged || entry.untracked || pointers || deleted ? ComparedSides::Stored
                                                       : ComparedSides::WithWorkingTree);
}

// The entry as Git with Git LFS sees it, where no filter ran: none when it
// is a Git LFS file whose content matches its pointer and nothing else changed.
std::expected<std::optional<WorkingTreeEntry>, RepositoryError> judged_entry(
    const std::filesystem::path& repository, const std::optional<std::filesystem::path>& worktree,
    WorkingTreeEntry entry) {
  std::vector<WorkingTreeEntry> entries{std::move(entry)};
  if (auto judged = lfs::judge_status_entries(repository, worktree, entries); !judged) {
    return std::unexpected(std::move(judged.error()));
  }
  if (entries.empty()) return std::nullopt;
  return std::move(entries.front());
}

// The diff Git wrote, or for a Git LFS file on the program's own read the
// diff of its pointers.
std::expected<PatchHead, RepositoryError> judged_patch(
    const std::filesystem::path& repository, const std::optional<std::filesystem::path>& worktree,
    const WorkingTreeEntry& entry, bool staged, std::optional<std::uint32_t> context_lines,
    PatchHead written) {
  if (staged) return written;
  auto sides = lfs::pointer_sides(repository, worktree, entry);
  if (!sides) return std::unexpected(std::move(sides.error()));
  if (!*sides) return written;
  auto text = lfs::pointer_patch(written.head, **sides,
                                 std::min(context_lines.value_or(kDefaultContext), kMaxContext));
  const auto size = text.size();
  return PatchHead{std::move(text), size, true};
}

std::expected<CommitFilePatchPayload, RepositoryError> diff_view(
    const repository::RepositorySummary& summary, const WorkingTreeEntry& entry,
    const std::string& file_path, bool staged, std::uint64_t generation, PendingDiff pending) {
  // Both sides are read while Git writes the diff; a diff that turns out
  // binary or too long leaves them unused.
  auto output = pending.output.get();
  if (!output) return std::unexpected(std::move(output.error()));

  CommitFilePatch patch;
  patch.commit = staged ? "index" : "working-tree";
  patch.path = file_path;
  patch.old_path = entry.old_path;
  patch.notes = skipped_program_notes(summary.path, entry, staged, output->pointers);
  // The bound is on Git's output, never on the file: a small change in a
  // large file shows its hunks, with each side cut.
  patch.byte_count = output->byte_count;
  patch.truncated = output->byte_count > kPatchCap;
  const auto text =
      support::utf8::decode_lossy(std::string_view(output->head).substr(0, kPatchCap));
  patch.binary = commit_details::patch::is_binary_patch_text(text);
  if (patch.binary) {
    // A text file over the size Git compares is binary to Git all the same:
    // the answer says which it is.
    auto sizes = too_large_to_compare(summary.path, summary.worktree_path, entry, staged);
    if (!sizes) return std::unexpected(std::move(sizes.error()));
    patch.too_large = std::move(*sizes);
  }
  if (patch.truncated) {
    patch.content_truncated = !patch.binary;
  } else {
    patch.lines = commit_details::patch::parse_patch_lines(text);
    if (!patch.binary) {
      patch.line_blame = commit_details::patch::load_line_blame(
          summary.path, std::string("HEAD"), entry.old_path.value_or(entry.path), patch.lines);
      auto contents = pending.contents.get();
      if (!contents) return std::unexpected(std::move(contents.error()));
      patch.old_content = std::move(contents->old_content);
      patch.new_content = std::move(contents->new_content);
      patch.content_truncated = contents->cut;
    }
  }
  return CommitFilePatchPayload{generation, std::move(patch)};
}

}  // namespace

std::expected<CommitFilePatchPayload, RepositoryError> query_working_tree_file_patch(
    const std::string& path, const std::string& file_path, bool staged, PatchWhitespace whitespace,
    std::optional<std::uint32_t> context_lines, std::uint64_t generation) {
  auto target = open_file_target(path, file_path);
  if (!target) return std::unexpected(std::move(target.error()));
  const auto& summary = target->summary;
  // Most selections are plain modifications: their diff runs beside the
  // status read instead of after it.
  std::optional<PendingDiff> early;
  if (may_start_early(summary.worktree_path, file_path)) {
    early = start_diff(summary, plain_tracked_entry(file_path), staged, whitespace, context_lines);
  }
  auto entry = changed_file_entry(summary.path, file_path);
  if (!entry) return std::unexpected(std::move(entry.error()));
  if (*entry && !staged) {
    entry = judged_entry(summary.path, summary.worktree_path, std::move(**entry));
    if (!entry) return std::unexpected(std::move(entry.error()));
  }
  if (!*entry || (!staged && !has_unstaged_side(**entry))) {
    return query_clean_worktree_file(target->worktree, file_path, generation);
  }
  if (early && reads_as_plain_tracked(**entry, staged)) {
    return diff_view(summary, **entry, file_path, staged, generation, std::move(*early));
  }
  return diff_view(summary, **entry, file_path, staged, generation,
                   start_diff(summary, **entry, staged, whitespace, context_lines));
}

namespace {

// An untracked file is compared from the working tree's root under its
// relative name, so the patch's header names it as Git names any other.
const std::filesystem::path& patch_directory(const std::filesystem::path& repository,
                                             const std::optional<std::filesystem::path>& worktree,
                                             const WorkingTreeEntry& entry, bool staged) {
  return entry.untracked && !staged && worktree ? *worktree : repository;
}

}  // namespace

std::expected<std::vector<std::string>, RepositoryError> working_tree_patch_arguments(
    const std::optional<std::filesystem::path>& worktree, const WorkingTreeEntry& entry,
    bool staged, PatchWhitespace whitespace, std::optional<std::uint32_t> context_lines) {
  if (staged && !entry.staged) return std::unexpected(RepositoryError::refused("selected file is not staged"));
  if (!staged && !has_unstaged_side(entry)) {
    return std::unexpected(RepositoryError::refused("selected file has no unstaged changes"));
  }
  const auto unified =
      "--unified=" + std::to_string(std::min(context_lines.value_or(kDefaultContext), kMaxContext));
  if (entry.untracked && !staged) {
    if (!worktree) return std::unexpected(RepositoryError::refused("repository has no working tree"));
    return std::vector<std::string>{"-c",
                                    "diff.suppressBlankEmpty=false",
                                    "-c",
                                    std::string(kLargestFileDiffed),
                                    "diff",
                                    "--no-index",
                                    "--no-ext-diff",
                                    "--no-color",
                                    unified,
                                    "--src-prefix=a/",
                                    "--dst-prefix=b/",
                                    "--",
                                    "/dev/null",
                                    entry.path};
  }
  // The patch reads as the parser and the staging of hunks and lines expect
  // whatever the user set: "a/" and "b/" prefixes, and a blank context line
  // that keeps its space.
  std::vector<std::string> arguments{"-c",     "diff.suppressBlankEmpty=false",
                                     "-c",     std::string(kLargestFileDiffed),
                                     "diff",   "--no-ext-diff",
                                     "--no-color", "-M",
                                     "-C",     unified,
                                     "--src-prefix=a/", "--dst-prefix=b/"};
  if (staged) arguments.emplace_back("--cached");
  if (whitespace == PatchWhitespace::IgnoreChanges) arguments.emplace_back("--ignore-space-change");
  if (whitespace == PatchWhitespace::IgnoreAll) arguments.emplace_back("--ignore-all-space");
  arguments.emplace_back("--");
  arguments.push_back(git::literal_pathspec(entry.path));
  if (entry.old_path && *entry.old_path != entry.path) {
    arguments.push_back(git::literal_pathspec(*entry.old_path));
  }
  return arguments;
}

std::expected<std::string, RepositoryError> working_tree_patch(
    const std::filesystem::path& repository, const std::optional<std::filesystem::path>& worktree,
    const WorkingTreeEntry& entry, bool staged, PatchWhitespace whitespace,
    std::optional<std::uint32_t> context_lines) {
  auto arguments = working_tree_patch_arguments(worktree, entry, staged, whitespace, context_lines);
  if (!arguments) return std::unexpected(std::move(arguments.error()));
  auto output = git_command::output_with_env(patch_directory(repository, worktree, entry, staged),
                                             *arguments, {});
  if (!output) return std::unexpected(std::move(output.error()));
  const bool differ_exit = entry.untracked && !staged && output->status.code == 1;
  if (!output->status.success() && !differ_exit) {
    return std::unexpected(RepositoryError::git_failed(
        git_command::combined_output_bytes(output->stdout_bytes, output->stderr_bytes)));
  }
  const auto size = output->stdout_bytes.size();
  auto judged = judged_patch(repository, worktree, entry, staged, context_lines,
                             PatchHead{std::move(output->stdout_bytes), size});
  if (!judged) return std::unexpected(std::move(judged.error()));
  return std::move(judged->head);
}

std::expected<void, RepositoryError> refuse_without_clean_filter(
    const std::filesystem::path& repository, const WorkingTreeEntry& entry, bool staged) {
  if (staged) return {};
  if (commit_details::patch::paths_without_clean_filter(repository, {entry.path}).empty()) return {};
  return std::unexpected(
      RepositoryError::refused(std::string(commit_details::patch::kNoLineActionsWithoutCleanFilter)));
}

std::expected<PatchHead, RepositoryError> working_tree_patch_head(
    const std::filesystem::path& repository, const std::optional<std::filesystem::path>& worktree,
    const WorkingTreeEntry& entry, bool staged, PatchWhitespace whitespace,
    std::optional<std::uint32_t> context_lines) {
  auto arguments = working_tree_patch_arguments(worktree, entry, staged, whitespace, context_lines);
  if (!arguments) return std::unexpected(std::move(arguments.error()));
  auto spec = git_command::command();
  if (!spec) return std::unexpected(std::move(spec.error()));
  if (auto added = git_command::add_repository_arguments(
          *spec, patch_directory(repository, worktree, entry, staged), *arguments);
      !added) {
    return std::unexpected(std::move(added.error()));
  }
  auto output = commit_details::run_capped(*spec, kPatchCap + 1);
  if (!output) {
    if (!output.error().started) {
      return std::unexpected(RepositoryError::git_unavailable(output.error().text));
    }
    return std::unexpected(RepositoryError::git_failed(output.error().text));
  }
  const bool differ_exit = entry.untracked && !staged && output->status.code == 1;
  if (!output->status.success() && !differ_exit) {
    return std::unexpected(RepositoryError::git_failed(
        git_command::combined_output_bytes(output->stdout_head, output->stderr_head)));
  }
  return judged_patch(repository, worktree, entry, staged, context_lines,
                      PatchHead{std::move(output->stdout_head), output->stdout_byte_count});
}

std::expected<WorkingTreeContents, RepositoryError> load_working_tree_contents(
    const std::filesystem::path& repository, const std::optional<std::filesystem::path>& worktree,
    const WorkingTreeEntry& entry, bool staged) {
  std::expected<Side, RepositoryError> old_side = Side{};
  std::expected<Side, RepositoryError> new_side = Side{};
  if (entry.untracked) {
    new_side = worktree_side(worktree, entry.path);
  } else if (staged) {
    old_side = copy_side(repository, CopySource::Head, entry.old_path.value_or(entry.path));
    if (old_side) new_side = copy_side(repository, CopySource::Index, entry.path);
  } else {
    // A rename is staged, so the staged copy to compare with is under the new path.
    old_side = copy_side(repository, CopySource::Index, entry.path);
    if (old_side) new_side = worktree_side(worktree, entry.path);
  }
  if (!staged) {
    // A Git LFS file on the program's own read: its two pointers.
    auto pointers = lfs::pointer_sides(repository, worktree, entry);
    if (!pointers) return std::unexpected(std::move(pointers.error()));
    if (*pointers) {
      old_side = Side{(*pointers)->old_pointer, false};
      new_side = Side{std::move((*pointers)->new_pointer), false};
    }
  }
  if (!old_side) return std::unexpected(std::move(old_side.error()));
  if (!new_side) return std::unexpected(std::move(new_side.error()));
  const bool cut = (old_side->text && old_side->cut) || (new_side->text && new_side->cut);
  return WorkingTreeContents{std::move(old_side->text), std::move(new_side->text), cut};
}

std::expected<CommitFilePatchPayload, RepositoryError> query_clean_worktree_file(
    const std::optional<std::filesystem::path>& worktree, const std::string& file_path,
    std::uint64_t generation) {
  if (!worktree) return std::unexpected(RepositoryError::refused("repository has no working tree"));
  auto file = worktree_file(*worktree, file_path);
  if (!file) return std::unexpected(std::move(file.error()));
  struct stat status {};
  if (::stat(file->location.c_str(), &status) != 0) {
    return std::unexpected(
        RepositoryError::refused("could not inspect working-tree file: " + support::system_error_text(errno)));
  }
  const auto size = static_cast<std::uint64_t>(status.st_size);
  auto bytes = support::files::read_head(file->location, kPatchCap + 1);
  if (!bytes) return std::unexpected(RepositoryError::refused("could not read working-tree file: " + bytes.error()));

  CommitFilePatch patch;
  patch.commit = "working-tree";
  patch.path = file_path;
  patch.byte_count = size;
  patch.truncated = size > kPatchCap;
  patch.binary = bytes->find('\0') != std::string::npos;
  patch.content_truncated = patch.truncated && !patch.binary;
  if (!patch.binary && !patch.truncated) {
    auto lines = clean_file_patch_lines(*bytes);
    if (!lines) return std::unexpected(std::move(lines.error()));
    patch.lines = std::move(*lines);
    patch.old_content = *bytes;
    patch.new_content = std::move(*bytes);
  }
  return CommitFilePatchPayload{generation, std::move(patch)};
}

std::expected<std::vector<PatchLine>, RepositoryError> clean_file_patch_lines(
    std::string_view bytes) {
  auto lines = text_lines(bytes);
  if (!lines) return std::unexpected(std::move(lines.error()));
  std::vector<PatchLine> patch_lines;
  patch_lines.reserve(lines->size());
  std::uint64_t number = 0;
  for (const auto& line : *lines) {
    ++number;
    const auto ending = line_ending(line);
    PatchLine patch_line;
    patch_line.kind = PatchLineKind::Context;
    patch_line.content = " " + std::string(line_text(line));
    patch_line.old_line = number;
    patch_line.new_line = number;
    patch_line.line_ending = ending.size() == 2   ? PatchLineEnding::CrLf
                             : ending.size() == 1 ? PatchLineEnding::Lf
                                                  : PatchLineEnding::None;
    patch_lines.push_back(std::move(patch_line));
  }
  return patch_lines;
}

}  // namespace quorvanta::working_tree::patch
