/*
 * Reads a file's text from the index or from HEAD and writes edited lines back as a new staged
 * copy. Index reads through Git go in two steps: the entry gives the object id, and `cat-file`
 * gives the bytes. In the strict read a missing copy is an error; the lenient, size-limited one
 * answers none and can try the library before Git. Writing stores the blob first and then points
 * the index entry at it, without touching the working-tree file.
 */
#include "working_tree/index_text.hpp"

#include <utility>
#include <vector>

#include "commit_details/capped_run.hpp"
#include "git_command/git_command.hpp"
#include "git_operation_log/git_operation_log.hpp"
#include "git_read_backend/git_read_backend.hpp"
#include "read_only_blobs/read_only_blobs.hpp"
#include "support/utf8.hpp"
#include "undo_actions/index/batch_formats.hpp"
#include "working_tree/path_command.hpp"

namespace quorvanta::working_tree::patch {
namespace {

// The mode of an ordinary, non-executable file, for a path the index does not hold yet.
constexpr std::string_view kDefaultMode = "100644";

RepositoryError failed_run(const git_command::ProcessOutput& output) {
  return RepositoryError::git_failed(
      git_command::combined_output_bytes(output.stdout_bytes, output.stderr_bytes));
}

// The finished run's standard output; a non-zero exit is GitFailed.
std::expected<std::string, RepositoryError> checked_stdout(
    std::expected<git_command::ProcessOutput, RepositoryError> output) {
  if (!output) return std::unexpected(std::move(output.error()));
  if (!output->status.success()) return std::unexpected(failed_run(*output));
  return std::move(output->stdout_bytes);
}

// `cat-file blob` prints the stored bytes without conversion and fails on an object that is no
// blob, such as a folder's tree.
std::vector<std::string> blob_arguments(const std::string& object) {
  return {"cat-file", "blob", object};
}

// The copy through Git, at most `limit` bytes of it: none when it does not
// exist or Git refuses to show it.
std::expected<std::optional<std::string>, RepositoryError> cli_copy(
    const std::filesystem::path& repository, CopySource source, std::string_view path,
    std::size_t limit) {
  std::string object;
  if (source == CopySource::Index) {
    // Asking for the entry first lets a path that is not staged answer none without a second run,
    // while a failed listing stays an error.
    auto entry = staged_entry(repository, path);
    if (!entry) return std::unexpected(std::move(entry.error()));
    if (!*entry) return std::nullopt;
    object = (*entry)->object_id;
  } else {
    object = "HEAD:" + std::string(path);
  }
  auto spec = git_command::command();
  if (!spec) return std::unexpected(std::move(spec.error()));
  if (auto added = git_command::add_repository_arguments(*spec, repository, blob_arguments(object));
      !added) {
    return std::unexpected(std::move(added.error()));
  }
  auto output = commit_details::run_capped(*spec, limit);
  if (!output) {
    // A Git that could not be started is an error. A run that broke off later counts as no copy,
    // like the non-zero exit below.
    if (!output.error().started) {
      return std::unexpected(RepositoryError::git_unavailable(output.error().text));
    }
    return std::nullopt;
  }
  if (!output->status.success()) return std::nullopt;
  return std::move(output->stdout_head);
}

}  // namespace

std::expected<std::optional<StagedEntry>, RepositoryError> staged_entry(
    const std::filesystem::path& repository, std::string_view path) {
  // The literal form keeps "*" or "[" in a file name from acting as a wildcard.
  auto listing = checked_stdout(git_command::output_with_env(
      repository, {"ls-files", "-s", "-z", "--", git::literal_pathspec(path)}, {}));
  if (!listing) return std::unexpected(std::move(listing.error()));
  auto entries = undo_actions::index::parse_stage_listing(*listing);
  if (!entries) return std::unexpected(std::move(entries.error()));
  // A pathspec also matches the files below a folder, so "src" can list "src/a.cpp"; the
  // comparison accepts just an entry of this very path.
  for (auto& entry : *entries) {
    if (entry.path == path) return StagedEntry{std::move(entry.mode), std::move(entry.object_id)};
  }
  return std::nullopt;
}

std::expected<std::string, RepositoryError> git_path_output(
    const std::filesystem::path& repository, CopySource source, std::string_view path) {
  if (source == CopySource::Head) {
    return checked_stdout(git_command::output_with_env(
        repository, blob_arguments("HEAD:" + std::string(path)), {}));
  }
  auto entry = staged_entry(repository, path);
  if (!entry) return std::unexpected(std::move(entry.error()));
  if (!*entry) {
    return std::unexpected(
        RepositoryError::refused("path '" + std::string(path) + "' has no staged copy"));
  }
  return checked_stdout(
      git_command::output_with_env(repository, blob_arguments((*entry)->object_id), {}));
}

std::expected<std::optional<std::string>, RepositoryError> optional_git_path_output(
    const std::filesystem::path& repository, CopySource source, std::string_view path,
    std::size_t limit) {
  if (git_read_backend::status().uses_library()) {
    const auto revision = source == CopySource::Head ? read_only_blobs::PreviewRevision::head()
                                                     : read_only_blobs::PreviewRevision::index();
    auto copy = read_only_blobs::read_preview(repository, [&](read_only_blobs::Reader& reader) {
      return reader.preview(revision, path, false, limit);
    });
    // A failed library read is not reported: its error is dropped and Git is asked instead.
    if (copy) return std::move(*copy);
  }
  return cli_copy(repository, source, path, limit);
}

std::expected<LineList, RepositoryError> read_index_text(const std::filesystem::path& repository,
                                                         std::string_view path) {
  auto bytes = git_path_output(repository, CopySource::Index, path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return text_lines(*bytes);
}

std::expected<void, RepositoryError> write_index_text(const std::filesystem::path& repository,
                                                      std::string_view path,
                                                      const LineList& lines) {
  auto entry = staged_entry(repository, path);
  if (!entry) return std::unexpected(std::move(entry.error()));
  // Taken from the entry before the index is updated, so an executable file or a link keeps its
  // mode.
  const std::string mode = *entry ? (*entry)->mode : std::string(kDefaultMode);

  const std::vector<std::string> hash_arguments{"hash-object", "-w", "--stdin"};
  // Without `--path`, `hash-object` applies no filters or line-ending conversion, so the blob
  // holds the joined lines byte for byte. If the index update then fails, the blob stays in the
  // object store and the path's entry is not changed.
  auto hashed = git_command::output_with_stdin(repository, hash_arguments, join_lines(lines));
  // Handed to the log here because the next line moves the result away.
  git_command::record_output_result(repository, hash_arguments, hashed);
  auto object_id = checked_stdout(std::move(hashed));
  if (!object_id) return std::unexpected(std::move(object_id.error()));

  // The printed id ends in a line feed, which must not become part of the argument.
  const std::string decoded_id = support::utf8::decode_lossy(*object_id);
  // `--add` is needed for a path with no entry yet; `--cacheinfo` takes the mode, id and path as
  // given, without looking at the working-tree file.
  const std::vector<std::string> update_arguments{"update-index",
                                                  "--add",
                                                  "--cacheinfo",
                                                  mode,
                                                  std::string(support::utf8::trim(decoded_id)),
                                                  std::string(path)};
  auto updated = git_command::output_with_env(repository, update_arguments, {});
  if (!updated) return std::unexpected(std::move(updated.error()));
  git_operation_log::record_with_metadata(
      repository, update_arguments, updated->status.success(),
      git_command::combined_output_bytes(updated->stdout_bytes, updated->stderr_bytes), false);
  if (!updated->status.success()) return std::unexpected(failed_run(*updated));
  return {};
}

}  // namespace quorvanta::working_tree::patch
