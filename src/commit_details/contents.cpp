/*
 * Reads a file's text at two revisions, through libgit2 when asked and otherwise by running `git
 * show` once per side. The command-line path reads the old side on a second thread and the new one
 * on the caller's, then joins them. A side without a revision, or a path Git cannot show, ends up
 * as no text instead of an error. Each side carries its own cut flag, and the two are merged into
 * one for the result.
 */
#include "commit_details/contents.hpp"

#include <future>

#include "commit_details/capped_run.hpp"
#include "git_command/automatic_settings.hpp"
#include "git_command/output_format.hpp"
#include "git_command/git_command.hpp"
#include "git_command/run_origin.hpp"
#include "support/utf8.hpp"

namespace quorvanta::commit_details::patch {

std::expected<FileSide, RepositoryError> git_file_contents(const std::filesystem::path& repository,
                                                           std::string_view revision,
                                                           std::string_view path) {
  auto spec = git_command::command();
  if (!spec) return std::unexpected(spec.error());
  spec->working_directory = repository;
  // A backslash is an ordinary file-name character here, so the path goes to Git as it is.
  if (auto applied = git_command::settings_for_origin(*spec, repository, "show"); !applied) {
    return std::unexpected(std::move(applied.error()));
  }
  git_command::apply_output_format(*spec, std::vector<std::string>{"show"});
  spec->arguments.insert(spec->arguments.end(), {"show", "--no-ext-diff", "--no-textconv",
                                                 std::string(revision) + ":" + std::string(path)});
  // One byte over the cap is enough to tell a longer file from one that just fits: exactly
  // kContentCap bytes is not cut, kContentCap + 1 is.
  auto output = run_capped(*spec, kContentCap + 1);
  if (!output) {
    // A run that started and then failed counts as no text, the same as a failing exit status
    // below.
    if (!output.error().started)
      return std::unexpected(RepositoryError::git_unavailable(output.error().text));
    return FileSide{};
  }
  if (!output->status.success()) return FileSide{};
  const std::string_view head = output->stdout_head;
  return FileSide{support::utf8::decode_lossy(head.substr(0, kContentCap)),
                  output->stdout_byte_count > kContentCap};
}

std::expected<CommitContents, RepositoryError> load_commit_contents(
    const std::filesystem::path& repository, const std::optional<std::string>& old_revision,
    const std::optional<std::string>& new_revision, std::string_view file_path,
    const std::optional<std::string>& old_path, bool use_library) {
  if (use_library) {
    auto read = read_only_blobs::read_preview(repository, [&](read_only_blobs::Reader& reader) {
      return load_library_commit_contents(reader, old_revision, new_revision, file_path, old_path);
    });
    // Whatever the library refused is read again, both sides, through the command line.
    if (read) return std::move(*read);
  }
  return load_cli_commit_contents(repository, old_revision, new_revision, file_path, old_path);
}

std::expected<CommitContents, RepositoryError> load_cli_commit_contents(
    const std::filesystem::path& repository, const std::optional<std::string>& old_revision,
    const std::optional<std::string>& new_revision, std::string_view file_path,
    const std::optional<std::string>& old_path) {
  // The two sides are read side by side.
  std::future<std::expected<FileSide, RepositoryError>> pending_old;
  // After a rename the old revision holds the file under its source name, so `old_path` wins there
  // when present.
  if (old_revision) {
    pending_old = std::async(std::launch::async, git_command::carry_origin([&] {
      return git_file_contents(repository, *old_revision,
                               old_path ? std::string_view(*old_path) : file_path);
    }));
  }
  FileSide new_side;
  if (new_revision) {
    auto side = git_file_contents(repository, *new_revision, file_path);
    if (!side) {
      // The task holds references to this call's arguments, so it must end before the function
      // returns.
      if (pending_old.valid()) pending_old.wait();
      return std::unexpected(side.error());
    }
    new_side = std::move(*side);
  }
  FileSide old_side;
  if (pending_old.valid()) {
    auto side = pending_old.get();
    if (!side) return std::unexpected(side.error());
    old_side = std::move(*side);
  }
  // A cut on either side marks the whole result, so one long side is enough.
  const bool truncated = (old_side.text && old_side.cut) || (new_side.text && new_side.cut);
  return CommitContents{std::move(old_side.text), std::move(new_side.text), truncated};
}

}  // namespace quorvanta::commit_details::patch
