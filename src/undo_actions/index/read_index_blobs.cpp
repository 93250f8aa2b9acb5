/*
 * Loads the index contents of a set of paths in few Git runs. Paths whose entry the caller already
 * knows go straight into a queue, the others are looked up in the index first, and the queue is
 * then read in batches. Everything meets in one map keyed by path, where a path without an entry
 * is simply missing. The first failure drops whatever was read before it.
 */
#include "undo_actions/index/read_index_blobs.hpp"

#include <algorithm>
#include <span>
#include <unordered_set>

#include "git_command/git_command.hpp"
#include "tool_compatibility/version_gate.hpp"
#include "undo_actions/index/batch_formats.hpp"
#include "undo_actions/snapshots.hpp"

namespace quorvanta::undo_actions::index {
namespace {

using repository::RepositoryError;
using BlobMap = std::unordered_map<std::string, BlobSnapshot>;

// Bounds how many blobs one Git run returns: 70 queued entries are read as 32, 32 and 6.
constexpr std::size_t kBatchSize = 32;

std::expected<void, RepositoryError> read_batch(const std::filesystem::path& repository,
                                                std::span<const StageEntry> batch, BlobMap& blobs) {
  std::vector<std::string> object_ids;
  std::string input;
  // Ids and input lines are built in the same order, which the parser relies on. Two paths with
  // the same content repeat the id and get two answers, so positions still line up.
  for (const auto& entry : batch) {
    object_ids.push_back(entry.object_id);
    input.append(entry.object_id).push_back('\n');
  }
  auto output = git_command::output_with_stdin(repository, {"cat-file", "--batch"}, input);
  if (!output) return std::unexpected(std::move(output.error()));
  if (!output->status.success()) {
    return std::unexpected(RepositoryError::git_failed(
        git_command::combined_output_bytes(output->stdout_bytes, output->stderr_bytes)));
  }
  auto contents = parse_batch_output(output->stdout_bytes, object_ids);
  if (!contents) return std::unexpected(std::move(contents.error()));
  // The parser returns exactly one content per id, so answer `i` belongs to entry `i`.
  for (std::size_t i = 0; i < batch.size(); ++i) {
    blobs.insert_or_assign(batch[i].path, BlobSnapshot{std::move((*contents)[i]), batch[i].mode});
  }
  return {};
}

std::expected<void, RepositoryError> record_batch_capability() {
  auto git = git_command::command();
  if (!git) return std::unexpected(std::move(git.error()));
  tool_compatibility::record_git_capability_supported(
      git->program, "git_index_snapshot_batch",
      "Validated NUL-delimited index entries and length-delimited blob responses for undo "
      "snapshots.");
  return {};
}

}  // namespace

std::expected<BlobMap, RepositoryError> read_index_blobs(const std::filesystem::path& repository,
                                                         const std::vector<std::string>& paths,
                                                         const KnownEntries& known) {
  BlobMap blobs;
  std::vector<StageEntry> queue;
  // Holds views into `paths`, and counts a path given twice only once.
  std::unordered_set<std::string_view> unknown;
  for (const auto& path : paths) {
    // A path known to have no entry joins neither collection, so it ends up missing from the
    // result without Git being asked.
    const auto found = known.find(path);
    if (found == known.end()) {
      unknown.insert(path);
    } else if (found->second) {
      queue.push_back(StageEntry{found->second->mode, found->second->object_id, path});
    }
  }
  // A lone path is read directly, which spares listing the whole index. The queue must be empty,
  // since this branch returns without reading it.
  if (unknown.size() == 1 && queue.empty()) {
    const std::string path(*unknown.begin());
    auto blob = read_index_blob(repository, path);
    if (!blob) return std::unexpected(std::move(blob.error()));
    if (*blob) blobs.emplace(path, std::move(**blob));
    return blobs;
  }

  if (!unknown.empty()) {
    // Lists the entire index with no path arguments; the loop below keeps just the wanted entries.
    auto listing =
        git_command::checked_output_with_env(repository, {"ls-files", "--stage", "-z"}, {});
    if (!listing) return std::unexpected(std::move(listing.error()));
    auto entries = parse_stage_listing(listing->stdout_bytes);
    if (!entries) return std::unexpected(std::move(entries.error()));
    for (auto& entry : *entries) {
      if (!unknown.contains(entry.path)) continue;
      // Such an entry names a submodule's commit, not a blob. In the queue it would make the
      // parser reject its whole batch, so it is read on its own.
      if (entry.mode == "160000") {
        auto blob = read_index_blob(repository, entry.path);
        if (!blob) return std::unexpected(std::move(blob.error()));
        if (*blob) blobs.insert_or_assign(entry.path, std::move(**blob));
      } else {
        queue.push_back(std::move(entry));
      }
    }
  }
  for (std::size_t start = 0; start < queue.size(); start += kBatchSize) {
    const auto count = std::min(kBatchSize, queue.size() - start);
    if (auto read = read_batch(repository, std::span(queue).subspan(start, count), blobs); !read) {
      return std::unexpected(std::move(read.error()));
    }
  }
  // Reached only after every batch parsed, so the capability is recorded on evidence. An empty
  // queue ran no batch and proves nothing. A failure to record fails the read as well.
  if (!queue.empty()) {
    if (auto recorded = record_batch_capability(); !recorded) {
      return std::unexpected(std::move(recorded.error()));
    }
  }
  return blobs;
}

}  // namespace quorvanta::undo_actions::index
