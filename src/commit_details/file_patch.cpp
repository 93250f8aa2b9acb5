/*
 * Produces the patch of one file between two commits, with its parsed lines, the blame of removed
 * lines, both full texts and notes. The two public queries check the names, resolve them to ids
 * through libgit2 or Git, and hand an old and a new side to one shared routine. That routine reads
 * both texts on a second thread while Git writes the patch on this one. The size and kind of the
 * patch then decide how much is filled in: a binary or overlong one carries neither blame nor
 * texts.
 */
#include "commit_details/file_patch.hpp"

#include <algorithm>
#include <future>

#include <fmt/format.h>

#include "app_diagnostics/app_diagnostics.hpp"
#include "commit_details/blame_cache.hpp"
#include "commit_details/capped_run.hpp"
#include "commit_details/contents.hpp"
#include "commit_details/details.hpp"
#include "commit_details/git.hpp"
#include "commit_details/library_commit.hpp"
#include "commit_details/patch_notes.hpp"
#include "git_command/automatic_settings.hpp"
#include "git_command/output_format.hpp"
#include "git_command/git_command.hpp"
#include "git_command/run_origin.hpp"
#include "git_read_backend/git_read_backend.hpp"
#include "read_only_git/decline_reason.hpp"
#include "support/utf8.hpp"

namespace quorvanta::commit_details::patch {
namespace {

// The common steps once both sides are known: the patch, then for a text
// patch within the cap the blame of its removed lines and both contents.
std::expected<CommitFilePatchPayload, RepositoryError> file_patch(
    const std::filesystem::path& repository, std::string new_side,
    std::optional<std::string> old_side, const FilePatchRequest& request, bool use_library) {
  // Both contents are read while Git writes the patch; a patch that turns
  // out binary or too long leaves them unused.
  auto pending_contents = std::async(std::launch::async, git_command::carry_origin([&] {
    return load_commit_contents(repository, old_side, new_side, request.file_path, request.old_path,
                                use_library);
  }));
  auto output = patch_output(repository, new_side, old_side, request.file_path, request.old_path,
                             request.whitespace, request.context_lines);
  // On an early return the future's destructor waits for the reads, so the sides and the request
  // they refer to are still there.
  if (!output) return std::unexpected(output.error());

  // Git prints nothing for a path the commit does not hold on either side:
  // a name that matches no file is an error, never an empty patch.
  std::optional<std::expected<CommitContents, RepositoryError>> read_contents;
  // A file that exists but shows no difference, such as one with only whitespace changes when
  // those are ignored, passes this check and goes on as an empty patch.
  if (output->byte_count == 0) {
    // A future gives its result once, so it is kept for the use further down; pending_contents is
    // no longer valid after this.
    read_contents = pending_contents.get();
    const auto& contents = *read_contents;
    if (!contents) return std::unexpected(contents.error());
    if (!contents->old_content && !contents->new_content) {
      return std::unexpected(RepositoryError::refused(
          fmt::format("no file named {} in this commit or its parent",
                      support::utf8::decode_lossy(request.file_path))));
    }
  }

  CommitFilePatch patch;
  patch.byte_count = output->byte_count;
  // Exactly kContentCap bytes still counts as whole. One byte more sets the flag, and the text
  // below is cut back to the cap.
  patch.truncated = output->byte_count > kContentCap;
  const std::string text =
      support::utf8::decode_lossy(std::string_view(output->head).substr(0, kContentCap));
  patch.binary = is_binary_patch_text(text);
  // A cut patch may end in the middle of a line and is not parsed. For a text patch
  // content_truncated is set as well, since both texts stay out of the answer.
  if (patch.truncated) {
    patch.content_truncated = !patch.binary;
  } else {
    patch.lines = parse_patch_lines(text);
    if (!patch.binary) {
      // Removed lines belong to the old side, so blame is asked for at that revision and under the
      // name the file had there. It works from the parsed lines, which therefore have to be filled
      // first.
      patch.line_blame = load_line_blame(repository, old_side,
                                           request.old_path.value_or(request.file_path), patch.lines);
      auto contents = read_contents ? std::move(*read_contents) : pending_contents.get();
      if (!contents) return std::unexpected(contents.error());
      patch.old_content = std::move(contents->old_content);
      patch.new_content = std::move(contents->new_content);
      patch.content_truncated = contents->content_truncated;
    }
  }
  // The reads above use both sides until they end.
  if (pending_contents.valid()) pending_contents.wait();
  // A rename passes both of its names, while an `old_path` equal to the new one is not listed
  // twice. The views point into `request`.
  std::vector<std::string_view> paths{request.file_path};
  if (request.old_path && *request.old_path != request.file_path) paths.push_back(*request.old_path);
  patch.notes = skipped_program_notes(repository, paths, ComparedSides::Stored);
  // The ids are moved out only now, after the patch, blame and content reads that needed them.
  patch.commit = std::move(new_side);
  patch.parent = std::move(old_side);
  patch.path = request.file_path;
  patch.old_path = request.old_path;
  return CommitFilePatchPayload{request.generation, std::move(patch)};
}

// The "commit_resolve_read_backend" line: which reader resolved the patch's
// commits and, when the library declined, why.
template <typename Resolved>
void log_resolve_backend(const std::expected<Resolved, RepositoryError>& resolved) {
  app_diagnostics::log("commit_resolve_read_backend",
                       resolved ? std::string("backend=libgit2")
                                : "backend=cli_fallback" +
                                      read_only_git::decline_reason(resolved.error().detail()));
}

// The commit and its parents. While library reads are in effect a full id is
// read in this process, so the patch is the only Git run; any other name, or
// a repository the library refuses, is resolved by Git.
std::expected<git::ResolvedCommit, RepositoryError> resolve_commit(
    const std::filesystem::path& repository, std::string_view commit, bool use_library) {
  if (use_library) {
    auto resolved = library::resolve_commit_with_parents(repository, commit);
    log_resolve_backend(resolved);
    if (resolved) return resolved;
  }
  return git::resolve_commit_with_parents(repository, commit);
}

// The base comes first in the pair and the target second. A refusal by the library is logged, and
// Git then resolves both names anew.
std::expected<std::pair<std::string, std::string>, RepositoryError> resolve_base_and_target(
    const std::filesystem::path& repository, std::string_view base, std::string_view target,
    bool use_library) {
  if (use_library) {
    auto resolved = library::resolve_two_commits(repository, base, target);
    log_resolve_backend(resolved);
    if (resolved) return resolved;
  }
  return git::resolve_two_commits(repository, base, target);
}

}  // namespace

std::vector<std::string> patch_arguments(const std::filesystem::path& repository,
                                         std::string_view new_revision,
                                         const std::optional<std::string>& old_revision,
                                         std::string_view file_path,
                                         const std::optional<std::string>& old_path,
                                         PatchWhitespace whitespace,
                                         std::optional<std::uint32_t> context_lines) {
  // No value gives kDefaultContextLines, and a number above kMaxContextLines is lowered to it.
  // Zero is kept and gives a patch without context lines.
  const std::string unified =
      "--unified=" +
      std::to_string(std::min(context_lines.value_or(kDefaultContextLines), kMaxContextLines));
  // The patch reads as the parser expects whatever the user set: "a/" and
  // "b/" prefixes, and a blank context line that keeps its space.
  std::vector<std::string> arguments{"-c", "diff.suppressBlankEmpty=false", "-C",
                                     repository.string()};
  // The `-C` above stands before the subcommand and names the repository; the one after the
  // subcommand turns on copy detection. `diff` compares the two given revisions, while `diff-tree
  // --root` takes a single commit and shows a parentless one as all additions.
  if (old_revision) {
    arguments.insert(arguments.end(), {"diff", "--no-ext-diff", "--no-color", "-M", "-C", unified,
                                       "--src-prefix=a/", "--dst-prefix=b/", *old_revision,
                                       std::string(new_revision)});
  } else {
    arguments.insert(arguments.end(),
                     {"diff-tree", "--root", "--no-commit-id", "-r", "-p", "--no-ext-diff",
                      "--no-color", "-M", "-C", unified, "--src-prefix=a/", "--dst-prefix=b/",
                      std::string(new_revision)});
  }
  // The whitespace options must come before "--", after which Git takes everything for a path.
  if (whitespace == PatchWhitespace::IgnoreChanges) arguments.emplace_back("--ignore-space-change");
  if (whitespace == PatchWhitespace::IgnoreAll) arguments.emplace_back("--ignore-all-space");
  arguments.emplace_back("--");
  // ":(literal)" makes Git match the name as written, so a file called `a[1].txt` is not read as a
  // pattern.
  arguments.push_back(":(literal)" + std::string(file_path));
  // Git limits the diff to the given paths before it looks for renames. With only the new name,
  // b.txt renamed from a.txt would show as a wholly new file.
  if (old_path && *old_path != file_path) arguments.push_back(":(literal)" + *old_path);
  return arguments;
}

std::expected<PatchOutput, RepositoryError> patch_output(
    const std::filesystem::path& repository, std::string_view new_revision,
    const std::optional<std::string>& old_revision, std::string_view file_path,
    const std::optional<std::string>& old_path, PatchWhitespace whitespace,
    std::optional<std::uint32_t> context_lines) {
  auto spec = git_command::command();
  if (!spec) return std::unexpected(spec.error());
  if (auto applied = git_command::settings_for_origin(*spec, repository, "diff"); !applied) {
    return std::unexpected(std::move(applied.error()));
  }
  git_command::apply_output_format(*spec, std::vector<std::string>{"diff"});
  for (auto& argument : patch_arguments(repository, new_revision, old_revision, file_path,
                                        old_path, whitespace, context_lines)) {
    spec->arg(std::move(argument));
  }
  // The extra byte lets a patch longer than the cap be told from one that just fits.
  auto output = run_capped(*spec, kContentCap + 1);
  if (!output) {
    // Failing to start Git, failing while it runs and a failing exit status are told apart here.
    // Unlike in git_file_contents each one is an error, since an empty answer would look like an
    // unchanged file.
    if (!output.error().started)
      return std::unexpected(RepositoryError::git_unavailable(output.error().text));
    return std::unexpected(RepositoryError::git_failed(output.error().text));
  }
  if (!output->status.success()) return std::unexpected(git::git_failure(output->stderr_head));
  return PatchOutput{std::move(output->stdout_head), output->stdout_byte_count};
}

std::expected<CommitFilePatchPayload, RepositoryError> query_commit_file_patch_in_repository(
    const std::filesystem::path& repository, std::string_view commit,
    const std::optional<std::string>& parent, const FilePatchRequest& request) {
  if (auto valid = git::check_revision_name(commit); !valid) return std::unexpected(valid.error());
  // Read once, so that resolving the commit and reading the contents follow the same choice within
  // one request.
  const bool use_library = git_read_backend::status().uses_library();
  auto resolved = resolve_commit(repository, commit, use_library);
  if (!resolved) return std::unexpected(resolved.error());
  // Without a requested parent this is the first one. A root commit gives none, and its patch is
  // then made against the empty tree.
  auto old_side = select_parent(resolved->parents, parent);
  if (!old_side) return std::unexpected(old_side.error());
  return file_patch(repository, std::move(resolved->id), std::move(*old_side), request,
                    use_library);
}

std::expected<CommitFilePatchPayload, RepositoryError> query_compare_file_patch_in_repository(
    const std::filesystem::path& repository, std::string_view base, std::string_view target,
    const FilePatchRequest& request) {
  // Both names are checked before either is resolved, so one bad name stops the query before a
  // repository read.
  for (const auto name : {base, target}) {
    if (auto valid = git::check_revision_name(name); !valid) return std::unexpected(valid.error());
  }
  const bool use_library = git_read_backend::status().uses_library();
  auto resolved = resolve_base_and_target(repository, base, target, use_library);
  if (!resolved) return std::unexpected(resolved.error());
  // `second` is the target and becomes the new side, `first` is the base and becomes the old one;
  // swapped, additions would show as deletions.
  return file_patch(repository, std::move(resolved->second), std::move(resolved->first), request,
                    use_library);
}

}  // namespace quorvanta::commit_details::patch
