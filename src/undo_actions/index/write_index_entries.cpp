/*
 * Turns a list of index writes into at most three Git runs, and into none when the list is empty.
 * Blob contents go into numbered temporary files, whose names are fed to Git; the object ids come
 * back in the same order and are paired with the writes by position. The first failure ends the
 * work and is returned as the error, with the steps before it left in place.
 */
#include "undo_actions/index/write_index_entries.hpp"

#include <fmt/format.h>

#include "git_command/git_command.hpp"
#include "support/files.hpp"
#include "support/temporary_directory.hpp"

namespace quorvanta::undo_actions::index {
namespace {

using repository::RepositoryError;

// A recorded Git run fed with `input`; its standard output when it succeeded.
std::expected<std::string, RepositoryError> run_with_input(
    const std::filesystem::path& repository, const std::vector<std::string>& arguments,
    std::string_view input) {
  const auto output = git_command::output_with_stdin(repository, arguments, input);
  // Recorded before the result is looked at, so that a failed run is recorded too.
  git_command::record_output_result(repository, arguments, output);
  if (!output) return std::unexpected(output.error());
  if (!output->status.success()) {
    return std::unexpected(RepositoryError::git_failed(
        git_command::combined_output_bytes(output->stdout_bytes, output->stderr_bytes)));
  }
  return output->stdout_bytes;
}

// Writes each blob into the object database exactly as given (no filters) and
// answers their object ids in order. The contents pass through files of a
// private temporary directory, so one Git run takes them all.
std::expected<std::vector<std::string>, RepositoryError> write_blobs(
    const std::filesystem::path& repository, const std::vector<const BlobSnapshot*>& blobs) {
  auto directory = support::TemporaryDirectory::create("quorvanta-blobs-");
  if (!directory) {
    return std::unexpected(RepositoryError::refused(fmt::format(
        "could not create a temporary directory for the blobs: {}", directory.error())));
  }
  std::string paths;
  for (std::size_t index = 0; index < blobs.size(); ++index) {
    // The name is the blob's position, not its index path, so a line break in a path cannot split
    // the list, in which each line is one file.
    const auto file = directory->path() / std::to_string(index);
    if (auto written = support::files::write_all(file, blobs[index]->contents); !written) {
      return std::unexpected(RepositoryError::refused(written.error()));
    }
    paths.append(file.string()).push_back('\n');
  }
  auto output = run_with_input(repository, {"hash-object", "-w", "--no-filters", "--stdin-paths"},
                               paths);
  if (!output) return std::unexpected(std::move(output.error()));
  std::vector<std::string> object_ids;
  // For "a1\nb2\n" the first round takes "a1" and moves to 3, the second takes "b2" and moves to
  // 6, the size, which ends the loop. A last line without a line break is still taken, and blank
  // lines are skipped.
  for (std::size_t start = 0; start < output->size();) {
    auto end = output->find('\n', start);
    if (end == std::string::npos) end = output->size();
    if (end > start) object_ids.emplace_back(output->substr(start, end - start));
    start = end + 1;
  }
  // The caller pairs ids with paths by position alone, so one id too few or too many could give a
  // path another path's contents.
  if (object_ids.size() != blobs.size()) {
    return std::unexpected(RepositoryError::git_failed(fmt::format(
        "git hash-object answered {} object ids for {} blobs", object_ids.size(), blobs.size())));
  }
  return object_ids;
}

}  // namespace

Checked write_index_entries(const std::filesystem::path& repository,
                            const std::vector<IndexEntryWrite>& writes) {
  std::vector<const BlobSnapshot*> blobs;
  std::string removals;
  for (const auto& write : writes) {
    if (write.blob != nullptr) {
      blobs.push_back(write.blob);
    } else {
      removals.append(write.path).push_back('\0');
    }
  }
  if (!blobs.empty()) {
    auto object_ids = write_blobs(repository, blobs);
    if (!object_ids) return std::unexpected(std::move(object_ids.error()));
    std::string entries;
    std::size_t next = 0;
    // This walk must skip the same writes as the loop that filled `blobs`, or `next` falls out of
    // step. With a blob for A, a removal of B and a blob for C, A takes id 0 and C takes id 1.
    for (const auto& write : writes) {
      if (write.blob == nullptr) continue;
      entries.append(fmt::format("{} {}\t{}", write.blob->mode, (*object_ids)[next++], write.path));
      // With `-z` each record ends in a NUL, so paths holding tabs or line breaks need no quoting.
      entries.push_back('\0');
    }
    auto set = run_with_input(repository, {"update-index", "-z", "--index-info"}, entries);
    if (!set) return std::unexpected(std::move(set.error()));
  }
  if (!removals.empty()) {
    // The entries were checked against the journal, so Git's own check of
    // staged-only content must not refuse their removal.
    auto removed =
        run_with_input(repository, {"update-index", "--force-remove", "-z", "--stdin"}, removals);
    if (!removed) return std::unexpected(std::move(removed.error()));
  }
  return {};
}

}  // namespace quorvanta::undo_actions::index
