#include "repository/kept_worktree_list.hpp"

#include <dirent.h>

#include <algorithm>
#include <memory>
#include <string>

#include "repository/inspection.hpp"
#include "repository/state_fingerprint.hpp"
#include "repository/worktrees.hpp"
#include "support/bounded_memo.hpp"

namespace quorvanta::repository {
namespace {

namespace fs = std::filesystem;

// Each linked worktree's administrative folder and the files Git lists it from.
void add_administrative_stamps(std::vector<FileStamp>& stamps, const fs::path& common) {
  const auto folder = common / "worktrees";
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.c_str()), ::closedir);
  if (!listing) return;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  std::ranges::sort(names);
  for (const auto& name : names) {
    for (const char* file : {"", "HEAD", "gitdir", "locked"}) {
      stamps.push_back(file_stamp(*file == '\0' ? folder / name : folder / name / file));
    }
  }
}

std::vector<FileStamp> listed_folder_stamps(const std::vector<WorktreeSummary>& listing) {
  std::vector<FileStamp> stamps;
  for (const auto& worktree : listing) {
    stamps.push_back(file_stamp(worktree.path));
    stamps.push_back(file_stamp(worktree.path / ".git"));
  }
  return stamps;
}

struct KeptList {
  std::vector<FileStamp> sources;  // the repository's and the worktrees' files
  std::vector<FileStamp> folders;  // the listed worktrees' folders
  std::vector<WorktreeSummary> listing;
};

// The bytes a kept listing holds, for the memo's budget.
std::size_t memo_value_bytes(const KeptList& kept) {
  std::size_t total = sizeof(kept);
  for (const auto* stamps : {&kept.sources, &kept.folders}) {
    for (const auto& stamp : *stamps) total += sizeof(stamp) + stamp.path.capacity();
  }
  for (const auto& worktree : kept.listing) {
    total += sizeof(worktree) + worktree.path.native().capacity() + worktree.name.capacity() +
             (worktree.head ? worktree.head->capacity() : 0) +
             (worktree.branch ? worktree.branch->capacity() : 0) +
             (worktree.source_branch ? worktree.source_branch->capacity() : 0);
  }
  return total;
}

support::BoundedMemo<KeptList>& kept_lists() {
  static support::BoundedMemo<KeptList> kept(16, 1 << 20);
  return kept;
}

std::vector<FileStamp> source_stamps(const fs::path& path, const RepositorySummary& summary) {
  auto stamps = state_fingerprint(path, summary).stamps;
  add_administrative_stamps(stamps, summary.git_common_directory);
  return stamps;
}

}  // namespace

std::expected<std::vector<WorktreeSummary>, RepositoryError> kept_worktree_list(
    const fs::path& path) {
  const auto summary = open_repository(path, UnmergedCheck::LeftToCaller);
  if (!summary) return std::unexpected(summary.error());
  // Stamped before the read, so a change during it makes the next call read again.
  auto sources = source_stamps(path, *summary);
  const auto key = path.native();
  if (const auto kept = kept_lists().find(key);
      kept && kept->sources == sources && kept->folders == listed_folder_stamps(kept->listing)) {
    return kept->listing;
  }
  auto listing = list_worktrees(path);
  if (!listing) return listing;
  kept_lists().keep(key, KeptList{std::move(sources), listed_folder_stamps(*listing), *listing});
  return listing;
}

}  // namespace quorvanta::repository
