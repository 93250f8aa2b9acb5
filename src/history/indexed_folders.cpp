#include "history/indexed_folders.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "app_diagnostics/app_diagnostics.hpp"
#include "git_command/git_command.hpp"
#include "git_library/git_library.hpp"
#include "read_only_git/decline_reason.hpp"
#include "repository/state_fingerprint.hpp"
#include "support/bounded_memo.hpp"

namespace quorvanta::history {

using repository::RepositoryError;

std::size_t IndexedTree::bytes() const {
  std::size_t total = sizeof(IndexedTree) + attribute_entries.size();
  for (const auto& folder : folders) total += folder.size() + sizeof(std::string);
  return total;
}

void IndexedTreeBuilder::add(std::string_view mode_blob_stage, std::string_view path) {
  const auto slash = path.rfind('/');
  const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name == ".gitattributes") {
    tree_.attribute_entries.append(mode_blob_stage);
    tree_.attribute_entries.push_back('\t');
    tree_.attribute_entries.append(path);
    tree_.attribute_entries.push_back('\0');
  }
  if (slash == std::string_view::npos) return;
  // Paths come in index order, so most share the folder of the one before.
  const auto folder = path.substr(0, slash);
  if (folder == last_folder_) return;
  last_folder_.assign(folder);
  for (auto cut = folder.find('/'); cut != std::string_view::npos; cut = folder.find('/', cut + 1)) {
    folders_.emplace_back(folder.substr(0, cut));
  }
  folders_.emplace_back(folder);
}

IndexedTree IndexedTreeBuilder::finish() && {
  std::ranges::sort(folders_);
  folders_.erase(std::unique(folders_.begin(), folders_.end()), folders_.end());
  tree_.folders = std::move(folders_);
  return std::move(tree_);
}

IndexedTree indexed_tree_of_listing(std::string_view listing) {
  IndexedTreeBuilder builder;
  while (!listing.empty()) {
    const auto end = listing.find('\0');
    const auto entry = listing.substr(0, end);
    listing = end == std::string_view::npos ? std::string_view{} : listing.substr(end + 1);
    // "<mode> <blob> <stage>\t<path>"
    const auto tab = entry.find('\t');
    if (tab == std::string_view::npos) continue;
    builder.add(entry.substr(0, tab), entry.substr(tab + 1));
  }
  return std::move(builder).finish();
}

std::expected<IndexedTree, RepositoryError> library_indexed_tree(const RepositoryLayout& layout) {
  // The library reads no split or sparse index (it refuses their mandatory
  // extensions), so what it reads is the whole index Git lists.
  auto repository = git_library::open_for_reading(layout.path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  git_index* raw = nullptr;
  if (const int code = git_repository_index(&raw, repository->get()); code < 0) {
    return std::unexpected(git_library::library_failure(code));
  }
  const git_library::Index index(raw);
  IndexedTreeBuilder builder;
  const std::size_t count = git_index_entrycount(index.get());
  for (std::size_t position = 0; position < count; ++position) {
    const git_index_entry* entry = git_index_get_byindex(index.get(), position);
    if (entry == nullptr) return std::unexpected(git_library::refusal("unreadable index entry"));
    const std::string_view path = entry->path;
    const bool attributes = path == ".gitattributes" || path.ends_with("/.gitattributes");
    builder.add(attributes ? fmt::format("{:06o} {} {}", entry->mode, git_library::hex(entry->id),
                                         GIT_INDEX_ENTRY_STAGE(entry))
                           : std::string(),
                path);
  }
  return std::move(builder).finish();
}

namespace {

std::expected<IndexedTree, RepositoryError> listed_indexed_tree(const RepositoryLayout& layout) {
  auto listed = git_command::run_stdout_bytes(layout.path,
                                              {"ls-files", "-z", "-s", "--full-name", "--", ":/"});
  if (!listed) return std::unexpected(std::move(listed.error()));
  return indexed_tree_of_listing(*listed);
}

std::expected<IndexedTree, RepositoryError> read_indexed_tree(const RepositoryLayout& layout) {
  auto read = library_indexed_tree(layout);
  if (read) return read;
  app_diagnostics::log("count_key_index_read",
                       "backend=cli_fallback" + read_only_git::decline_reason(read.error().detail()));
  return listed_indexed_tree(layout);
}

struct KeptTree {
  repository::FileStamp stamp;
  IndexedTree tree;
};

// What a kept tree holds, counted against the byte bound below.
std::size_t memo_value_bytes(const KeptTree& kept) {
  return sizeof(KeptTree) + kept.stamp.path.size() + kept.tree.bytes();
}

// A few repositories' trees, within a byte bound; a tree larger than the
// whole bound is read every time.
support::BoundedMemo<KeptTree>& kept_trees() {
  static support::BoundedMemo<KeptTree> kept(16, 16u << 20);
  return kept;
}

}  // namespace

std::expected<IndexedTree, RepositoryError> indexed_tree(const RepositoryLayout& layout) {
  // Git then reads another index than the repository's own, with no stamp
  // to keep its tree by.
  if (std::getenv("GIT_INDEX_FILE") != nullptr) return listed_indexed_tree(layout);
  // Git replaces the index through a lock file and a rename: any change
  // shows in these. Stamped before the read, so a change during it is seen
  // by the next call.
  const auto index = layout.git_directory / "index";
  auto stamp = repository::file_stamp(index);
  if (const auto kept = kept_trees().find(index.native()); kept && kept->stamp == stamp) {
    return kept->tree;
  }
  auto tree = read_indexed_tree(layout);
  if (tree && stamp.present) kept_trees().keep(index.native(), KeptTree{std::move(stamp), *tree});
  return tree;
}

}  // namespace quorvanta::history
