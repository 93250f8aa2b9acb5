#pragma once
// What the index tells about the attributes files Git reads: its own
// `.gitattributes` entries and every folder that holds an indexed path (Git
// looks for a `.gitattributes` of the work tree there, tracked or not).
// Kept per index file while the index's stat data holds, so an unchanged
// index is not read again; the index is read in process where the library
// reads it as Git does, else listed by `git ls-files`.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "history/count_attributes.hpp"
#include "repository/repository_error.hpp"

namespace quorvanta::history {

struct IndexedTree {
  // The `.gitattributes` entries as `ls-files -s -z` lists them,
  // "<mode> <blob> <stage>\t<path>\0" each, in index order.
  std::string attribute_entries;
  // Relative to the top, "" for the top itself; sorted, each once.
  std::vector<std::string> folders;
  [[nodiscard]] std::size_t bytes() const;
  friend bool operator==(const IndexedTree&, const IndexedTree&) = default;
};

// Builds the tree from index entries given in index order.
class IndexedTreeBuilder {
 public:
  void add(std::string_view mode_blob_stage, std::string_view path);
  IndexedTree finish() &&;

 private:
  IndexedTree tree_;
  std::vector<std::string> folders_{""};
  std::string last_folder_;
};

// The tree of `git ls-files -z -s` output.
IndexedTree indexed_tree_of_listing(std::string_view listing);

// The tree of the repository's index read through the library, or why the
// library does not read it as Git would.
std::expected<IndexedTree, repository::RepositoryError> library_indexed_tree(
    const RepositoryLayout& layout);

// The tree of the repository's index (layout.worktree must be set), kept
// while the index's device, inode, size and change times hold.
std::expected<IndexedTree, repository::RepositoryError> indexed_tree(const RepositoryLayout& layout);

}  // namespace quorvanta::history
