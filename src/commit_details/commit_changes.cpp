/*
 * Gathers the files a commit changed, with line counts and optionally its note, from libgit2 or
 * from the Git command line. The library attempt comes first and is logged; when it refuses, a Git
 * diff runs on this thread while the note is read on another. The diff output goes through the
 * parser in changed_files, and the note joins the result last. A failure of either command-line
 * read fails the whole call.
 */
#include "commit_details/commit_changes.hpp"

#include <chrono>
#include <future>

#include <fmt/format.h>

#include "app_diagnostics/app_diagnostics.hpp"
#include "git_command/run_origin.hpp"
#include "read_only_git/decline_reason.hpp"
#include "commit_details/git.hpp"
#include "commit_details/library_changed_files.hpp"
#include "support/clock.hpp"

namespace quorvanta::commit_details {
namespace {

// Changed files and their counts in one run, so rename and copy detection
// runs once.
std::vector<std::string> diff_arguments(std::string_view commit,
                                        const std::optional<std::string>& compared_parent) {
  // Two ids need `diff`, which compares exactly that pair. The single-commit form needs `--root`
  // to list a parentless commit's files as additions, and `--no-commit-id` because the parser
  // expects the raw records at the very start.
  if (compared_parent) {
    return {"diff", "--no-ext-diff", "-r", "-M", "-C", "--raw", "--numstat", "-z",
            *compared_parent, std::string(commit)};
  }
  return {"diff-tree", "--root", "--no-commit-id", "-r", "-M", "-C", "--raw", "--numstat", "-z",
          std::string(commit)};
}

}  // namespace

std::expected<CommitChanges, RepositoryError> collect_commit_changes(
    const std::filesystem::path& repository, std::string_view commit,
    const std::optional<std::string>& compared_parent, bool include_notes, bool use_library) {
  if (use_library) {
    const auto started = std::chrono::steady_clock::now();
    auto changes = library::collect(repository, commit, compared_parent, include_notes);
    app_diagnostics::log(
        "commit_details_read_backend",
        fmt::format("backend={} scope=files_and_notes metadata_signature_backend=cli elapsed_ms={}{}",
                    changes ? "libgit2" : "cli_fallback",
                    support::clock::whole_millis(std::chrono::steady_clock::now() - started),
                    changes ? "" : read_only_git::decline_reason(changes.error().detail())));
    // A refusal is no error: the command line answers.
    if (changes) return changes;
  }
  // The note is read while the diff runs.
  std::future<std::expected<std::optional<std::string>, RepositoryError>> notes;
  if (include_notes) {
    // The id is copied since `commit` is only a view. `repository` can be held by reference
    // because a future from std::async waits for its task when destroyed, even on the early
    // returns below.
    notes = std::async(std::launch::async,
                       git_command::carry_origin([&repository, id = std::string(commit)] {
                         return git::optional_git_output(repository, {"notes", "show", id});
                       }));
  }
  auto output = git::git_output(repository, diff_arguments(commit, compared_parent));
  if (!output) return std::unexpected(output.error());
  auto changed = files::parse_raw_and_numstat(output->stdout_bytes);
  if (!changed) return std::unexpected(changed.error());

  CommitChanges result;
  result.files = std::move(*changed);
  if (include_notes) {
    auto note = notes.get();
    if (!note) return std::unexpected(note.error());
    result.notes = std::move(*note);
  }
  return result;
}

}  // namespace quorvanta::commit_details
