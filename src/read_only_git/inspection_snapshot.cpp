// The snapshot that the repository inspection uses in place of its first Git
// runs, refused wherever the command line would answer differently.

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "app_diagnostics/app_diagnostics.hpp"
#include "git_read_backend/git_read_backend.hpp"
#include "read_only_git/decline_reason.hpp"
#include "read_only_git/read_only_git.hpp"
#include "support/clock.hpp"
#include "support/utf8.hpp"

namespace quorvanta::read_only_git {
namespace {

using Refusal = std::unexpected<std::string>;

// Compares full names, so callers pass the "refs/..." prefix too.
bool has_reference(const Snapshot& snapshot, std::string_view name) {
  return std::any_of(snapshot.references.begin(), snapshot.references.end(),
                     [&](const Reference& reference) { return reference.name == name; });
}

// Takes the library's snapshot and then looks for the cases where Git's own answer would differ.
// The environment is checked before the repository is read, and the later checks use only the
// finished snapshot and the given path.
std::expected<Snapshot, std::string> inspection_view(const std::filesystem::path& path,
                                                     const KnownReferences& known) {
  if (auto qualified = qualify_read_environment(); !qualified) return Refusal(qualified.error());
  auto snapshot = library_snapshot(path, known);
  if (!snapshot) return snapshot;

  if (!snapshot->bare) {
    // Git run inside the Git directory itself sees no working tree.
    auto given = read_only_git::canonical(path);
    // The snapshot's Git directory is canonical, so the given path is made canonical too.
    // Otherwise a symbolic link to the Git directory would compare as different and slip past the
    // test. A bare repository skips this, having no working tree to lose.
    if (!given) return Refusal(given.error());
    if (*given == snapshot->git_directory) {
      return Refusal(std::string("Direct Git-directory inspection requires CLI behavior"));
    }
  }
  // The worktree directory is tested only when there is one. One path that is not valid UTF-8 is
  // enough to refuse the whole snapshot.
  const bool text_paths = support::utf8::is_valid(snapshot->git_directory.native()) &&
                          support::utf8::is_valid(snapshot->common_directory.native()) &&
                          (!snapshot->worktree_directory ||
                           support::utf8::is_valid(snapshot->worktree_directory->native()));
  if (!text_paths) return Refusal(std::string("Non-UTF-8 metadata path requires CLI inspection"));

  // A detached HEAD has no target and skips both checks below.
  if (snapshot->head_target) {
    constexpr std::string_view kBranchPrefix = "refs/heads/";
    if (!snapshot->head_target->starts_with(kBranchPrefix)) {
      return Refusal(std::string("Non-branch symbolic HEAD requires CLI inspection"));
    }
    // Git shortens HEAD's branch differently when a tag or remote branch
    // has the same short name.
    const auto short_name = snapshot->head_target->substr(kBranchPrefix.size());
    // With HEAD on "refs/heads/v1" the short name is "v1", and either "refs/tags/v1" or
    // "refs/remotes/v1" leads to a refusal. The test relies on the snapshot's references including
    // tags and remote branches, also when they came from `known`.
    if (has_reference(*snapshot, "refs/tags/" + short_name) ||
        has_reference(*snapshot, "refs/remotes/" + short_name)) {
      return Refusal(std::string("Ambiguous short HEAD requires CLI inspection"));
    }
  }
  return snapshot;
}

}  // namespace

// Times the whole attempt, checks included, and logs its outcome. A refusal's reason goes into the
// log line alone: the caller gets none, just as when the library backend is not in use.
std::optional<Snapshot> inspection_snapshot(const std::filesystem::path& path, const KnownReferences& known) {
  if (!git_read_backend::status().uses_library()) return std::nullopt;
  const auto started = std::chrono::steady_clock::now();
  auto snapshot = inspection_view(path, known);
  app_diagnostics::log(
      "read_backend",
      fmt::format("backend={} elapsed_ms={} scope=repository_inspection{}",
                  snapshot ? "libgit2" : "cli_fallback",
                  support::clock::whole_millis(std::chrono::steady_clock::now() - started),
                  snapshot ? "" : decline_reason(snapshot.error())));
  if (!snapshot) return std::nullopt;
  return std::move(*snapshot);
}

}  // namespace quorvanta::read_only_git
