#include "repository/inspection.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cstdlib>
#include <future>

#include "app_diagnostics/app_diagnostics.hpp"
#include "git_command/git_command.hpp"
#include "git_command/run_origin.hpp"
#include "git_read_backend/git_read_backend.hpp"
#include "read_only_git/read_only_git.hpp"
#include "repository/index_lock_retry.hpp"
#include "repository/inspection_readers.hpp"
#include "repository/kept_references.hpp"
#include "repository/place_cache.hpp"
#include "repository/summary_cache.hpp"
#include "support/clock.hpp"
#include "support/path_kinds.hpp"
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

// A stage started on its own thread at once; its "started" line is written
// when it is created and its "finished" line when its result is collected.
template <typename T>
class ParallelStage {
 public:
  using Result = std::expected<T, RepositoryError>;

  template <typename Operation>
  ParallelStage(const fs::path& path, std::string_view stage, Operation&& operation)
      : path_(path), stage_(stage) {
    detail::log_stage_started(path_, stage_);
    running_ = std::async(std::launch::async, git_command::carry_origin([operation = std::forward<Operation>(operation)] {
      const auto started = std::chrono::steady_clock::now();
      auto result = operation();
      return std::pair{std::move(result), std::chrono::steady_clock::now() - started};
    }));
  }
  ParallelStage(const ParallelStage&) = delete;
  ParallelStage& operator=(const ParallelStage&) = delete;
  // A stage that was never collected is still waited for.
  ~ParallelStage() {
    if (running_.valid()) running_.wait();
  }

  Result finish() {
    auto [result, elapsed] = running_.get();
    detail::log_stage_finished(path_, stage_, elapsed, result.has_value());
    return std::move(result);
  }

 private:
  const fs::path& path_;
  std::string_view stage_;
  std::future<std::pair<Result, std::chrono::steady_clock::duration>> running_;
};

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
    return std::unexpected(RepositoryError::refused(support::system_error_text(error.value())));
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

std::expected<void, RepositoryError> refuse_nul_in_path(const fs::path& path) {
  if (support::holds_nul(path)) return std::unexpected(RepositoryError::path_not_found(path));
  return {};
}

namespace {

std::expected<std::monostate, RepositoryError> path_exists(const fs::path& path) {
  if (auto whole = refuse_nul_in_path(path); !whole) return std::unexpected(whole.error());
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::unexpected(RepositoryError::path_not_found(path));
  return std::monostate{};
}

std::expected<CorePaths, RepositoryError> core_paths_from_git(const fs::path& path) {
  auto read = read_core_paths(path);
  if (!read && read.error().kind() == RepositoryError::Kind::GitFailed &&
      read.error().detail().contains("not a git repository")) {
    return std::unexpected(RepositoryError::not_git_repository(path));
  }
  return read;
}

// The working tree's root, or for a bare repository the opened folder itself.
fs::path root_of(const fs::path& path, const std::optional<fs::path>& top_level) {
  if (top_level) return *top_level;
  std::error_code error;
  auto root = fs::canonical(path, error);
  return error ? path : root;
}

// The root's folder name is the repository's name: it must be one.
std::expected<void, RepositoryError> check_root_name(const fs::path& root) {
  const auto name = root.filename().native();
  if (name.empty() || !support::utf8::is_valid(name)) {
    return std::unexpected(RepositoryError::invalid_repository_path(root));
  }
  return {};
}

}  // namespace

std::expected<RepositorySummary, RepositoryError> open_repository_once(const fs::path& path,
                                                                        UnmergedCheck unmerged) {
  auto exists = inspect_repository_stage<std::monostate>(path, "path", [&] { return path_exists(path); });
  if (!exists) return std::unexpected(exists.error());

  // The first Git run of a process prepares the command (the login shell's
  // PATH, the version gate); that starts now, beside the library's reads,
  // instead of after them. The future waits for it on every way out.
  const auto git_prepared = std::async(std::launch::async, [] { (void)git_command::command(); });
  // With the library backend the first questions are answered without Git.
  const auto snapshot_started = std::chrono::system_clock::now();
  bool references_known = false;
  const auto snapshot = read_only_git::inspection_snapshot(path, [&](const fs::path& common_directory) {
    auto kept = kept_references::reuse(common_directory);
    references_known = kept != nullptr;
    return kept;
  });
  // The reference listing that follows an opening reads the same references.
  if (snapshot && !references_known) {
    kept_references::keep(snapshot->common_directory, snapshot->references, snapshot_started);
  }

  auto core = inspect_repository_stage<CorePaths>(path, "core_paths", [&] {
    if (snapshot) return std::expected<CorePaths, RepositoryError>(core_paths_of(*snapshot));
    return core_paths_from_git(path);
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

  fs::path root = root_of(path, *top_level);
  auto git_directory = canonicalize_git_path(path, core->git_directory);
  if (!git_directory) return std::unexpected(git_directory.error());
  auto common_directory = canonicalize_git_path(path, core->common_directory);
  if (!common_directory) return std::unexpected(common_directory.error());

  // The remaining stages are independent of each other: they run side by
  // side, and are logged and judged in their usual order.
  auto references = ParallelStage<inspection::ReferenceCounts>(
      path, "references", [&]() -> std::expected<inspection::ReferenceCounts, RepositoryError> {
        if (snapshot) return counts_of(*snapshot);
        auto listed =
            git_output(path, {"for-each-ref", "--format=%(refname)", "refs/heads", "refs/tags"});
        if (!listed) return std::unexpected(listed.error());
        return inspection::count_references(*listed);
      });
  auto head = ParallelStage<HeadState>(
      path, "head", [&]() -> std::expected<HeadState, RepositoryError> {
        if (snapshot) {
          if (auto known = head_of(*snapshot)) return std::move(*known);
        }
        return inspect_head(path);
      });
  auto state = ParallelStage<RepositoryState>(
      path, "status", [&]() -> std::expected<RepositoryState, RepositoryError> {
        return read_repository_state(path, *git_directory, unmerged);
      });
  auto remotes = ParallelStage<std::vector<RemoteSummary>>(
      path, "remotes", [&]() -> std::expected<std::vector<RemoteSummary>, RepositoryError> {
        auto listed = git_output(path, {"remote", "-v"});
        if (!listed) return std::unexpected(listed.error());
        return inspection::read_remotes(*listed);
      });
  auto counted = references.finish();
  auto found_head = head.finish();
  auto found_state = state.finish();
  auto listed_remotes = remotes.finish();

  if (!counted) return std::unexpected(counted.error());
  if (auto named = check_root_name(root); !named) return std::unexpected(named.error());
  const auto name = root.filename().native();
  if (!found_head) return std::unexpected(found_head.error());
  if (!listed_remotes) return std::unexpected(listed_remotes.error());
  tool_compatibility::record_git_repository_inspection();

  RepositorySummary summary;
  summary.name = name;
  summary.path = std::move(root);
  summary.worktree_path = std::move(*top_level);
  summary.git_directory = std::move(*git_directory);
  summary.git_common_directory = std::move(*common_directory);
  summary.head = std::move(*found_head);
  summary.branches = counted->branches;
  summary.tags = counted->tags;
  summary.is_bare = core->bare;
  summary.repository_state = *found_state;
  summary.remotes = std::move(*listed_remotes);
  return summary;
}

namespace {

// What a kept summary is filed under: the path as given, how the unmerged
// state is learnt, the read backend and the Git variables that redirect a run.
std::string cache_key(const fs::path& path, std::string_view kind) {
  std::string key = path.native();
  key += '\0';
  key += kind;
  key += '\0';
  key += git_read_backend::status().backend;
  for (const char* variable : {"GIT_DIR", "GIT_WORK_TREE", "GIT_COMMON_DIR", "GIT_INDEX_FILE",
                               "GIT_CONFIG_GLOBAL", "GIT_CONFIG_NOSYSTEM"}) {
    key += '\0';
    if (const char* value = std::getenv(variable)) key += value;
  }
  return key;
}

std::string summary_cache_key(const fs::path& path, UnmergedCheck unmerged) {
  return cache_key(path, unmerged == UnmergedCheck::ReadIndex ? "index" : "caller");
}

RepositoryPlace place_of(const RepositorySummary& summary) {
  return RepositoryPlace{summary.path, summary.worktree_path, summary.git_directory,
                         summary.git_common_directory, summary.is_bare};
}

std::optional<RepositorySummary> kept_summary(const fs::path& path) {
  if (auto kept = summary_cache::reuse(summary_cache_key(path, UnmergedCheck::ReadIndex))) return kept;
  return summary_cache::reuse(summary_cache_key(path, UnmergedCheck::LeftToCaller));
}

// The folders Git names for `path` and the root the repository is known by,
// by one Git run, with the opening's checks.
struct RootedCore {
  CorePaths core;
  std::optional<fs::path> top_level;
  fs::path root;
};
std::expected<RootedCore, RepositoryError> read_rooted_core(const fs::path& path) {
  if (auto exists = path_exists(path); !exists) return std::unexpected(exists.error());
  auto core = core_paths_from_git(path);
  if (!core) return std::unexpected(core.error());
  std::optional<fs::path> top_level;
  if (core->top_level) {
    auto canonical = canonicalize_git_path(path, *core->top_level);
    if (!canonical) return std::unexpected(canonical.error());
    top_level = std::move(*canonical);
  }
  auto root = root_of(path, top_level);
  if (auto named = check_root_name(root); !named) return std::unexpected(named.error());
  return RootedCore{std::move(*core), std::move(top_level), std::move(root)};
}

// The place by one Git run, with the opening's checks.
std::expected<RepositoryPlace, RepositoryError> read_place(const fs::path& path) {
  auto rooted = read_rooted_core(path);
  if (!rooted) return std::unexpected(rooted.error());
  auto git_directory = canonicalize_git_path(path, rooted->core.git_directory);
  if (!git_directory) return std::unexpected(git_directory.error());
  auto common_directory = canonicalize_git_path(path, rooted->core.common_directory);
  if (!common_directory) return std::unexpected(common_directory.error());
  return RepositoryPlace{std::move(rooted->root), std::move(rooted->top_level),
                         std::move(*git_directory), std::move(*common_directory),
                         rooted->core.bare};
}

}  // namespace

std::expected<RepositorySummary, RepositoryError> open_repository(const fs::path& path,
                                                                   UnmergedCheck unmerged) {
  const auto key = summary_cache_key(path, unmerged);
  if (auto kept = summary_cache::reuse(key)) {
    tool_compatibility::record_git_repository_inspection();
    return std::move(*kept);
  }
  // A caller that learns the unmerged paths itself is served as well by a
  // summary that read them from the index: opening a repository keeps one of
  // those, and the commands that follow it need no second read.
  if (unmerged == UnmergedCheck::LeftToCaller) {
    if (auto kept = summary_cache::reuse(summary_cache_key(path, UnmergedCheck::ReadIndex))) {
      tool_compatibility::record_git_repository_inspection();
      return std::move(*kept);
    }
  }
  const auto read_started = std::chrono::system_clock::now();
  auto opened =
      retry_transient_index_lock([&] { return open_repository_once(path, unmerged); });
  if (opened) summary_cache::keep(key, path, *opened, read_started);
  return opened;
}

std::expected<RepositoryPlace, RepositoryError> open_repository_place(const fs::path& path) {
  if (auto whole = refuse_nul_in_path(path); !whole) return std::unexpected(whole.error());
  const auto key = cache_key(path, "place");
  if (auto kept = place_cache::reuse(key)) return std::move(*kept);
  const auto read_started = std::chrono::system_clock::now();
  if (auto summary = kept_summary(path)) {
    auto place = place_of(*summary);
    place_cache::keep(key, path, place, read_started);
    return place;
  }
  auto place = read_place(path);
  if (place) place_cache::keep(key, path, *place, read_started);
  return place;
}

std::expected<fs::path, RepositoryError> repository_root(const fs::path& path) {
  if (auto kept = summary_cache::reuse(summary_cache_key(path, UnmergedCheck::ReadIndex))) {
    return std::move(kept->path);
  }
  auto rooted = read_rooted_core(path);
  if (!rooted) return std::unexpected(rooted.error());
  return std::move(rooted->root);
}

}  // namespace quorvanta::repository
