/*
 * Decides whether a diff lacks text because a side is too large, not because it is binary.
 * too_large_to_compare picks the two sides from the entry and the staged flag, then reads each
 * through worktree_facts or copy_facts; the latter names a stored copy for blob_facts to stream
 * out of Git. They share one answer form, Facts, with three outcomes: an error, no such side, or a
 * size with a binary flag. Only a side's first 8,000 bytes are kept for the binary test.
 */
#include "working_tree/compared_sizes.hpp"

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "commit_details/capped_run.hpp"
#include "git_command/git_command.hpp"
#include "support/files.hpp"
#include "support/process.hpp"
#include "working_tree/index_text.hpp"
#include "working_tree/worktree_text.hpp"

namespace quorvanta::working_tree::patch {
namespace {

using repository::RepositoryError;

// Git reads this many bytes of a file to tell binary content from text.
constexpr std::size_t kBinaryTestBytes = 8000;

struct SideFacts {
  std::uint64_t size = 0;
  bool binary_content = false;
};
using Facts = std::expected<std::optional<SideFacts>, RepositoryError>;

// substr stops at the end of a shorter head; an empty head counts as text.
bool starts_binary(std::string_view head) {
  return head.substr(0, kBinaryTestBytes).find('\0') != std::string_view::npos;
}

// The working-tree file; none when it is missing. A link is compared as the
// text it holds, as Git does.
Facts worktree_facts(const std::optional<std::filesystem::path>& worktree, std::string_view path) {
  if (!worktree) return std::nullopt;
  const auto location = *worktree / std::filesystem::path(std::string(path));
  struct stat status {};
  // lstat describes a link itself, not its target. A directory at the path is no file to compare,
  // and any lstat failure counts as an absent side.
  if (::lstat(location.c_str(), &status) != 0 || S_ISDIR(status.st_mode)) return std::nullopt;
  // A link's st_size is the length of its target path, which cannot hold a zero byte, so nothing
  // needs reading.
  if (S_ISLNK(status.st_mode)) return SideFacts{static_cast<std::uint64_t>(status.st_size), false};
  auto head = support::files::read_head(location, kBinaryTestBytes);
  if (!head) {
    return std::unexpected(RepositoryError::refused("could not read working-tree file: " + head.error()));
  }
  return SideFacts{static_cast<std::uint64_t>(status.st_size), starts_binary(*head)};
}

// A stored copy, named as `cat-file` reads it; none when it does not exist.
// Git streams it whole: its size is what it wrote, its head what was kept.
Facts blob_facts(const std::filesystem::path& repository, const std::string& object) {
  auto spec = git_command::command();
  if (!spec) return std::unexpected(std::move(spec.error()));
  if (auto added = git_command::add_repository_arguments(*spec, repository, {"cat-file", "blob", object});
      !added) {
    return std::unexpected(std::move(added.error()));
  }
  auto output = commit_details::run_capped(*spec, kBinaryTestBytes);
  if (!output) {
    if (!output.error().started) return std::unexpected(RepositoryError::git_unavailable(output.error().text));
    return std::unexpected(RepositoryError::git_failed(output.error().text));
  }
  // A failing exit is taken as no such copy, as for a new file that HEAD does not have; failing to
  // run Git was returned as an error above.
  if (!output->status.success()) return std::nullopt;
  return SideFacts{output->stdout_byte_count, starts_binary(output->stdout_head)};
}

Facts copy_facts(const std::filesystem::path& repository, CopySource source, std::string_view path) {
  if (source == CopySource::Head) return blob_facts(repository, "HEAD:" + std::string(path));
  auto staged = staged_entry(repository, path);
  if (!staged) return std::unexpected(std::move(staged.error()));
  if (!*staged) return std::nullopt;
  return blob_facts(repository, (*staged)->object_id);
}

std::optional<std::uint64_t> size_of(const std::optional<SideFacts>& side) {
  if (!side) return std::nullopt;
  return side->size;
}

}  // namespace

std::expected<std::optional<commit_details::patch::ComparedSizes>, RepositoryError>
too_large_to_compare(const std::filesystem::path& repository,
                     const std::optional<std::filesystem::path>& worktree,
                     const status::WorkingTreeEntry& entry, bool staged) {
  // Both start as absent, not as errors, so an untracked file simply has no old side.
  Facts old_side = std::optional<SideFacts>{};
  Facts new_side = std::optional<SideFacts>{};
  if (entry.untracked && !staged) {
    new_side = worktree_facts(worktree, entry.path);
  } else if (staged) {
    // A staged rename is stored in HEAD under its old name and in the index under its new one.
    old_side = copy_facts(repository, CopySource::Head, entry.old_path.value_or(entry.path));
    // After an old-side error the new side is not read, and the old side's error is the one
    // returned.
    if (old_side) new_side = copy_facts(repository, CopySource::Index, entry.path);
  } else {
    old_side = copy_facts(repository, CopySource::Index, entry.path);
    if (old_side) new_side = worktree_facts(worktree, entry.path);
  }
  if (!old_side) return std::unexpected(std::move(old_side.error()));
  if (!new_side) return std::unexpected(std::move(new_side.error()));

  bool over = false;
  // The loop must not stop at the first large side: a 40 MiB text file against a small copy with
  // an early zero byte still answers none.
  for (const auto* side : {&*old_side, &*new_side}) {
    if (!*side) continue;
    // Content Git would call binary by itself makes the diff binary at any size.
    if ((*side)->binary_content) return std::nullopt;
    // A side of exactly 33,554,432 bytes is not over the limit.
    over = over || (*side)->size > kLargestComparedFile;
  }
  if (!over) return std::nullopt;
  return commit_details::patch::ComparedSizes{size_of(*old_side), size_of(*new_side)};
}

}  // namespace quorvanta::working_tree::patch
