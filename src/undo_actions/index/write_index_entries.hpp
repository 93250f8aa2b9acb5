#pragma once
// Sets the stage-0 entries of many paths at once: every blob is written by one
// `hash-object` run, the entries set by one `update-index --index-info` run
// and the removals done by one `update-index --force-remove` run, instead of
// two Git runs per path.

#include <filesystem>
#include <string>
#include <vector>

#include "undo_actions/checks.hpp"
#include "undo_actions/records.hpp"

namespace quorvanta::undo_actions::index {

struct IndexEntryWrite {
  std::string path;
  // The entry's new blob and mode, or absent to remove the path from the index
  // (every stage of it).
  const BlobSnapshot* blob = nullptr;
};

Checked write_index_entries(const std::filesystem::path& repository,
                            const std::vector<IndexEntryWrite>& writes);

}  // namespace quorvanta::undo_actions::index
