#include "commit_details/capped_run.hpp"
#include "commit_details/contents.hpp"
#include "support/utf8.hpp"

namespace quorvanta::commit_details::patch {
namespace {

// One side at a commit. A backslash stays an ordinary file-name character, as
// on the command line: the reader refuses such a path and the command line
// reads it.
std::expected<FileSide, RepositoryError> library_file_contents(
    const read_only_blobs::Reader& reader, const std::string& revision, std::string_view path) {
  auto bytes = reader.preview(read_only_blobs::PreviewRevision::commit(revision), path, false,
                              kContentCap + 1);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  if (!*bytes) return FileSide{};
  const std::string_view head = **bytes;
  return FileSide{support::utf8::decode_lossy(head.substr(0, kContentCap)),
                  head.size() > kContentCap};
}

}  // namespace

std::expected<CommitContents, RepositoryError> load_library_commit_contents(
    const read_only_blobs::Reader& reader, const std::optional<std::string>& old_revision,
    const std::optional<std::string>& new_revision, std::string_view file_path,
    const std::optional<std::string>& old_path) {
  FileSide old_side;
  if (old_revision) {
    auto side = library_file_contents(reader, *old_revision,
                                      old_path ? std::string_view(*old_path) : file_path);
    if (!side) return std::unexpected(std::move(side.error()));
    old_side = std::move(*side);
  }
  FileSide new_side;
  if (new_revision) {
    auto side = library_file_contents(reader, *new_revision, file_path);
    if (!side) return std::unexpected(std::move(side.error()));
    new_side = std::move(*side);
  }
  const bool truncated = (old_side.text && old_side.cut) || (new_side.text && new_side.cut);
  return CommitContents{std::move(old_side.text), std::move(new_side.text), truncated};
}

}  // namespace quorvanta::commit_details::patch
