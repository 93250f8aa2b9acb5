#include "commit_details/commit_changes.hpp"

#include <chrono>

#include <fmt/format.h>

#include "app_diagnostics/app_diagnostics.hpp"
#include "commit_details/git.hpp"
#include "commit_details/library_changed_files.hpp"
#include "support/clock.hpp"

namespace quorvanta::commit_details {
namespace {

std::vector<std::string> diff_arguments(std::string_view format, std::string_view commit,
                                        const std::optional<std::string>& compared_parent) {
  if (compared_parent) {
    return {"diff",           "--no-ext-diff",    "-r", "-M", "-C", std::string(format), "-z",
            *compared_parent, std::string(commit)};
  }
  return {"diff-tree",         "--root", "--no-commit-id",   "-r", "-M", "-C",
          std::string(format), "-z",     std::string(commit)};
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
        fmt::format("backend={} scope=files_and_notes metadata_signature_backend=cli elapsed_ms={}",
                    changes ? "libgit2" : "cli_fallback",
                    support::clock::whole_millis(std::chrono::steady_clock::now() - started)));
    // A refusal is no error: the command line answers.
    if (changes) return changes;
  }
  auto raw_output = git::git_output(repository, diff_arguments("--raw", commit, compared_parent));
  if (!raw_output) return std::unexpected(raw_output.error());
  auto changes = files::parse_raw_changes(raw_output->stdout_bytes);
  if (!changes) return std::unexpected(changes.error());

  auto numstat_output =
      git::git_output(repository, diff_arguments("--numstat", commit, compared_parent));
  if (!numstat_output) return std::unexpected(numstat_output.error());
  auto statistics = files::parse_numstat(numstat_output->stdout_bytes);
  if (!statistics) return std::unexpected(statistics.error());

  CommitChanges result;
  result.files = files::changed_files(std::move(*changes), std::move(*statistics));
  if (include_notes) {
    auto notes = git::optional_git_output(repository, {"notes", "show", std::string(commit)});
    if (!notes) return std::unexpected(notes.error());
    result.notes = std::move(*notes);
  }
  return result;
}

}  // namespace quorvanta::commit_details
