#include "repository/inspection.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include "app_diagnostics/app_diagnostics.hpp"
#include "git_command/git_command.hpp"
#include "read_only_git/read_only_git.hpp"
#include "repository/index_lock_retry.hpp"
#include "repository/inspection_readers.hpp"
#include "support/clock.hpp"
#include "support/process.hpp"
#include "support/utf8.hpp"
#include "tool_compatibility/version_gate.hpp"

namespace quorvanta::repository {
namespace {

namespace fs = std::filesystem;
using support::utf8::path_text;

struct CorePaths {
  std::string git_directory;
  std::string common_directory;
  std::optional<std::string> top_level;
  bool bare = false;
};

std::expected<CorePaths, RepositoryError> read_core_paths(const fs::path& path) {
  auto with_top_level = git_output(path, {"rev-parse", "--is-bare-repository", "--absolute-git-dir",
                                          "--git-common-dir", "--show-toplevel"});
  if (with_top_level) {
    if (auto lines = inspection::read_worktree_core_paths(*with_top_level)) {
      return CorePaths{std::move(lines->git_directory), std::move(lines->common_directory),
                       std::move(lines->top_level), false};
    }
  }
  auto metadata = git_output(
      path, {"rev-parse", "--is-bare-repository", "--absolute-git-dir", "--git-common-dir"});
  if (!metadata) return std::unexpected(metadata.error());
  auto lines = inspection::read_core_paths(*metadata);
  if (!lines) {
    return std::unexpected(
        RepositoryError::git_failed("unexpected rev-parse repository metadata output"));
  }
  CorePaths core{std::move(lines->git_directory), std::move(lines->common_directory), std::nullopt,
                 lines->bare};
  if (!core.bare) {
    auto top_level = git_output(path, {"rev-parse", "--show-toplevel"});
    if (!top_level) return std::unexpected(top_level.error());
    core.top_level = std::move(*top_level);
  }
  return core;
}

// The core paths as the library found them; no Git run.
CorePaths core_paths_of(const read_only_git::Snapshot& snapshot) {
  CorePaths core{path_text(snapshot.git_directory), path_text(snapshot.common_directory),
                 std::nullopt, snapshot.bare};
  if (snapshot.worktree_directory) core.top_level = path_text(*snapshot.worktree_directory);
  return core;
}

inspection::ReferenceCounts counts_of(const read_only_git::Snapshot& snapshot) {
  inspection::ReferenceCounts counts;
  for (const auto& reference : snapshot.references) {
    if (reference.name.starts_with("refs/heads/")) ++counts.branches;
    if (reference.name.starts_with("refs/tags/")) ++counts.tags;
  }
  return counts;
}

// HEAD as the library found it, when it knows a branch or a commit.
std::optional<HeadState> head_of(const read_only_git::Snapshot& snapshot) {
  if (snapshot.head_target) {
    auto name = snapshot.head_target->substr(std::string_view("refs/heads/").size());
    if (snapshot.head_commit) return BranchHead{std::move(name), *snapshot.head_commit};
    return UnbornHead{std::move(name)};
  }
  if (snapshot.head_commit) return DetachedHead{*snapshot.head_commit};
  return std::nullopt;
}

// The Git directory's own entries decide; unmerged paths only count without one.
RepositoryState read_repository_state(const fs::path& path, const fs::path& git_directory,
                                      UnmergedCheck unmerged_check) {
  static constexpr std::pair<const char*, RepositoryState::Value> kStateEntries[] = {
      {"MERGE_HEAD", RepositoryState::Merge},    {"rebase-merge", RepositoryState::Rebase},
      {"rebase-apply", RepositoryState::Rebase}, {"CHERRY_PICK_HEAD", RepositoryState::CherryPick},
      {"REVERT_HEAD", RepositoryState::Revert},  {"BISECT_LOG", RepositoryState::Bisect},
  };
  for (const auto& [entry, state] : kStateEntries) {
    struct stat info {};
    if (::lstat((git_directory / entry).c_str(), &info) == 0) return state;
  }
  if (unmerged_check == UnmergedCheck::LeftToCaller) return RepositoryState::Clean;
  // The unmerged paths are those with conflict stages in the index; listing
  // them from the index alone gives the same answer as
  // `diff --name-only --diff-filter=U` without examining every working-tree
  // file, which on a large tree costs most of a status read on every open.
  auto unmerged = git_output(path, {"ls-files", "--unmerged"});
  if (unmerged && !unmerged->empty()) return RepositoryState::Conflict;
  return RepositoryState::Clean;
}

}  // namespace

namespace detail {

void log_stage_started(const fs::path& path, std::string_view stage) {
  app_diagnostics::log("repository_inspection",
                       fmt::format("stage={} phase=started repo={}", stage, path_text(path)));
}

void log_stage_finished(const fs::path& path, std::string_view stage,
                        std::chrono::steady_clock::duration elapsed, bool success) {
  app_diagnostics::log("repository_inspection",
                       fmt::format("stage={} phase=finished duration_ms={} outcome={} repo={}",
                                   stage, support::clock::whole_millis(elapsed),
                                   success ? "success" : "error", path_text(path)));
}

}  // namespace detail

std::expected<std::string, RepositoryError> git_output(const fs::path& path,
                                                       const std::vector<std::string>& arguments) {
  auto output = git_command::output_with_env(path, arguments, {});
  if (!output) return std::unexpected(output.error());
  if (!output->status.success()) {
    return std::unexpected(RepositoryError::git_failed(
        std::string(support::utf8::trim(support::utf8::decode_lossy(output->stderr_bytes)))));
  }
  return std::string(support::utf8::trim(support::utf8::decode_lossy(output->stdout_bytes)));
}

std::expected<fs::path, RepositoryError> canonicalize_git_path(const fs::path& repository,
                                                               std::string_view path_text) {
  fs::path candidate(path_text);
  if (candidate.is_relative()) candidate = repository / candidate;
  std::error_code error;
  auto canonical = fs::canonical(candidate, error);
  if (error)
    return std::unexpected(RepositoryError::git_failed(support::system_error_text(error.value())));
  return canonical;
}

std::expected<HeadState, RepositoryError> inspect_head(const fs::path& path) {
  auto branch = git_output(path, {"symbolic-ref", "--quiet", "--short", "HEAD"});
  auto commit = git_output(path, {"rev-parse", "--verify", "HEAD"});
  if (branch && commit) return BranchHead{std::move(*branch), std::move(*commit)};
  if (branch) return UnbornHead{std::move(*branch)};
  if (commit) return DetachedHead{std::move(*commit)};
  return std::unexpected(RepositoryError::git_failed("could not determine repository HEAD"));
}

std::expected<RepositorySummary, RepositoryError> open_repository_once(const fs::path& path,
                                                                        UnmergedCheck unmerged) {
  using Done = std::expected<std::monostate, RepositoryError>;
  // With the library backend the first questions are answered without Git.
  const auto snapshot = read_only_git::inspection_snapshot(path);

  auto exists = inspect_repository_stage<std::monostate>(path, "path", [&]() -> Done {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
      return std::unexpected(RepositoryError::path_not_found(path));
    return std::monostate{};
  });
  if (!exists) return std::unexpected(exists.error());

  auto core = inspect_repository_stage<CorePaths>(path, "core_paths", [&] {
    if (snapshot) return std::expected<CorePaths, RepositoryError>(core_paths_of(*snapshot));
    auto read = read_core_paths(path);
    if (!read && read.error().kind() == RepositoryError::Kind::GitFailed &&
        read.error().detail().contains("not a git repository")) {
      return std::expected<CorePaths, RepositoryError>(std::unexpect,
                                                       RepositoryError::not_git_repository(path));
    }
    return read;
  });
  if (!core) return std::unexpected(core.error());

  using OptionalPath = std::optional<fs::path>;
  auto top_level = inspect_repository_stage<OptionalPath>(
      path, "worktree_root", [&]() -> std::expected<OptionalPath, RepositoryError> {
        if (!core->top_level) return OptionalPath{};
        auto canonical = canonicalize_git_path(path, *core->top_level);
        if (!canonical) return std::unexpected(canonical.error());
        return OptionalPath(std::move(*canonical));
      });
  if (!top_level) return std::unexpected(top_level.error());

  fs::path root;
  if (*top_level) {
    root = **top_level;
  } else {
    std::error_code error;
    root = fs::canonical(path, error);
    if (error) root = path;
  }
  auto git_directory = canonicalize_git_path(path, core->git_directory);
  if (!git_directory) return std::unexpected(git_directory.error());
  auto common_directory = canonicalize_git_path(path, core->common_directory);
  if (!common_directory) return std::unexpected(common_directory.error());

  auto references = inspect_repository_stage<inspection::ReferenceCounts>(
      path, "references", [&]() -> std::expected<inspection::ReferenceCounts, RepositoryError> {
        if (snapshot) return counts_of(*snapshot);
        auto listed =
            git_output(path, {"for-each-ref", "--format=%(refname)", "refs/heads", "refs/tags"});
        if (!listed) return std::unexpected(listed.error());
        return inspection::count_references(*listed);
      });
  if (!references) return std::unexpected(references.error());

  const auto name = root.filename().native();
  if (name.empty() || !support::utf8::is_valid(name)) {
    return std::unexpected(RepositoryError::invalid_repository_path(root));
  }

  auto head = inspect_repository_stage<HeadState>(
      path, "head", [&]() -> std::expected<HeadState, RepositoryError> {
        if (snapshot) {
          if (auto known = head_of(*snapshot)) return std::move(*known);
        }
        return inspect_head(path);
      });
  if (!head) return std::unexpected(head.error());

  auto state = inspect_repository_stage<RepositoryState>(
      path, "status", [&]() -> std::expected<RepositoryState, RepositoryError> {
        return read_repository_state(path, *git_directory, unmerged);
      });

  auto remotes = inspect_repository_stage<std::vector<RemoteSummary>>(
      path, "remotes", [&]() -> std::expected<std::vector<RemoteSummary>, RepositoryError> {
        auto listed = git_output(path, {"remote", "-v"});
        if (!listed) return std::unexpected(listed.error());
        return inspection::read_remotes(*listed);
      });
  if (!remotes) return std::unexpected(remotes.error());
  tool_compatibility::record_git_repository_inspection();

  RepositorySummary summary;
  summary.name = name;
  summary.path = std::move(root);
  summary.worktree_path = std::move(*top_level);
  summary.git_directory = std::move(*git_directory);
  summary.git_common_directory = std::move(*common_directory);
  summary.head = std::move(*head);
  summary.branches = references->branches;
  summary.tags = references->tags;
  summary.is_bare = core->bare;
  summary.repository_state = *state;
  summary.remotes = std::move(*remotes);
  return summary;
}

std::expected<RepositorySummary, RepositoryError> open_repository(const fs::path& path,
                                                                   UnmergedCheck unmerged) {
  return retry_transient_index_lock([&] { return open_repository_once(path, unmerged); });
}

}  // namespace quorvanta::repository
