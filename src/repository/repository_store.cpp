#include "repository/repository_store.hpp"

#include <sys/stat.h>

#include <algorithm>

#include "git_command/automatic_settings.hpp"
#include "git_command/git_command.hpp"
#include "repository/inspection.hpp"
#include "repository/path_parts.hpp"
#include "repository/recent_repositories.hpp"
#include "support/utf8.hpp"

namespace quorvanta::repository {
namespace {

namespace fs = std::filesystem;

bool contains_path(const std::vector<fs::path>& paths, const fs::path& path) {
  return std::ranges::any_of(paths, [&](const fs::path& entry) { return same_path(entry, path); });
}

}  // namespace

std::expected<RepositorySettings, RepositoryError> RepositoryStore::load_settings() const {
  return load_repository_settings(settings_file_);
}

std::expected<void, RepositoryError> RepositoryStore::save_settings(
    const RepositorySettings& settings) const {
  return save_repository_settings(settings_file_, settings);
}

std::expected<BootstrapPayload, RepositoryError> RepositoryStore::bootstrap() {
  auto settings = load_settings();
  if (!settings) return std::unexpected(settings.error());
  settings->version = kSettingsVersion;

  std::optional<RepositorySummary> startup;
  if (auto startup_path = std::exchange(startup_repository_, std::nullopt)) {
    if (auto opened = open_repository(*startup_path)) startup = std::move(*opened);
  }

  std::vector<fs::path> reopen = settings->open_paths;
  if (reopen.empty() && settings->last_repository) reopen.push_back(*settings->last_repository);
  std::vector<RepositorySummary> kept;
  for (const auto& path : reopen) {
    if (auto opened = open_repository(path)) kept.push_back(std::move(*opened));
  }

  if (startup) {
    const auto same = std::ranges::find_if(kept, [&](const RepositorySummary& summary) {
      return same_path(summary.path, startup->path);
    });
    if (same != kept.end()) {
      *same = *startup;
    } else {
      kept.push_back(*startup);
    }
    settings->active_repository = startup->path;
  }

  const auto preferred =
      settings->active_repository ? settings->active_repository : settings->last_repository;
  std::optional<RepositorySummary> current;
  if (preferred) {
    const auto found = std::ranges::find_if(kept, [&](const RepositorySummary& summary) {
      return same_path(summary.path, *preferred);
    });
    if (found != kept.end()) current = *found;
  }
  if (!current && !kept.empty()) current = kept.front();

  settings->open_paths.clear();
  for (const auto& summary : kept) settings->open_paths.push_back(summary.path);
  settings->active_repository = current ? std::optional(current->path) : std::nullopt;
  settings->last_repository = settings->active_repository;
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
    remember_repository(settings->recent_paths, it->path);
  }
  if (current) remember_repository(settings->recent_paths, current->path);

  if (auto saved = save_settings(*settings); !saved) return std::unexpected(saved.error());
  return BootstrapPayload{std::move(current), std::move(kept),
                          inspect_recents(settings->recent_paths)};
}

namespace {

// What the recent list keeps for a repository opened from `opened`: its root,
// unless the root lies outside that folder (a working tree the repository's
// own configuration puts elsewhere, maybe inside another repository, which
// the root would then name instead); then the folder the user chose.
fs::path recent_entry_for(const fs::path& opened, const fs::path& root) {
  std::error_code ignored;
  const auto chosen = fs::weakly_canonical(opened, ignored);
  const auto [root_end, chosen_end] = std::ranges::mismatch(root, chosen);
  (void)chosen_end;
  return root_end == root.end() ? root : opened;
}

}  // namespace

std::expected<OpenRepositoryPayload, RepositoryError> RepositoryStore::remember_opened(
    RepositorySummary summary, const fs::path& opened) {
  auto settings = load_settings();
  if (!settings) return std::unexpected(settings.error());
  remember_repository(settings->recent_paths, opened);
  settings->last_repository = summary.path;
  settings->active_repository = summary.path;
  if (!contains_path(settings->open_paths, summary.path))
    settings->open_paths.push_back(summary.path);
  settings->version = kSettingsVersion;
  if (auto saved = save_settings(*settings); !saved) return std::unexpected(saved.error());
  return OpenRepositoryPayload{std::move(summary), inspect_recents(settings->recent_paths), {}};
}

std::expected<OpenRepositoryPayload, RepositoryError> RepositoryStore::open(const fs::path& path) {
  auto summary = open_repository(path);
  if (!summary) return std::unexpected(summary.error());
  auto remembered = recent_entry_for(path, summary->path);
  auto opened = remember_opened(std::move(*summary), remembered);
  // Read where the user pointed: a working tree the repository's own
  // configuration puts into another repository is that one's to Git.
  if (opened) opened->notices = git_command::automatic_run_settings(path).notices;
  return opened;
}

std::expected<OpenRepositoryPayload, RepositoryError> RepositoryStore::initialize(
    const fs::path& path) {
  if (auto whole = refuse_nul_in_path(path); !whole) return std::unexpected(whole.error());
  // The folder is one the user chose; a relative one would be taken against
  // the process's working directory, which nobody chose.
  if (!path.is_absolute()) {
    return std::unexpected(RepositoryError::refused("repository path is not an absolute path: " +
                                                    support::utf8::path_text(path)));
  }
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0)
    return std::unexpected(RepositoryError::path_not_found(path));
  if (!S_ISDIR(info.st_mode)) {
    return std::unexpected(RepositoryError::refused("repository path is not a directory: " +
                                                    support::utf8::path_text(path)));
  }

  const std::vector<std::string> arguments = {"init"};
  auto ran = git_command::output_with_env(path, arguments, {});
  if (!ran) {
    git_command::record_output_result(resolved_or_given(path), arguments, ran);
    return std::unexpected(ran.error());
  }
  const bool initialized = ran->status.success();
  std::expected<OpenRepositoryPayload, RepositoryError> result =
      initialized ? open(path)
                  : std::unexpected(RepositoryError::git_failed(std::string(
                        support::utf8::trim(support::utf8::decode_lossy(ran->stderr_bytes)))));
  const fs::path logged_repository =
      result ? result->current_repository.path : resolved_or_given(path);
  git_command::record_operation_outcome(
      logged_repository, arguments, initialized,
      git_command::combined_output_bytes(ran->stdout_bytes, ran->stderr_bytes));
  return result;
}

std::expected<std::vector<RecentRepository>, RepositoryError> RepositoryStore::remove_recent(
    const fs::path& path) {
  if (auto whole = refuse_nul_in_path(path); !whole) return std::unexpected(whole.error());
  auto settings = load_settings();
  if (!settings) return std::unexpected(settings.error());
  const fs::path target = resolved_or_given(path);
  std::erase_if(settings->recent_paths,
                [&](const fs::path& entry) { return same_path(entry, target); });
  if (settings->last_repository && same_path(*settings->last_repository, target)) {
    settings->last_repository.reset();
  }
  if (auto saved = save_settings(*settings); !saved) return std::unexpected(saved.error());
  return inspect_recents(settings->recent_paths);
}

std::expected<void, RepositoryError> RepositoryStore::save_session(
    const std::vector<fs::path>& tab_paths, const std::optional<fs::path>& active_path) {
  std::vector<fs::path> tabs;
  for (const auto& path : tab_paths) {
    auto directory = session_repository_path(path);
    if (!directory) return std::unexpected(directory.error());
    if (*directory && !contains_path(tabs, **directory)) tabs.push_back(std::move(**directory));
  }
  std::optional<fs::path> active;
  if (active_path) {
    auto directory = session_repository_path(*active_path);
    if (!directory) return std::unexpected(directory.error());
    if (*directory) {
      if (!contains_path(tabs, **directory)) {
        return std::unexpected(
            RepositoryError::refused("active repository is not present in the open tab session"));
      }
      active = std::move(**directory);
    }
  }
  auto settings = load_settings();
  if (!settings) return std::unexpected(settings.error());
  settings->open_paths = std::move(tabs);
  settings->active_repository = active;
  settings->last_repository = std::move(active);
  settings->version = kSettingsVersion;
  return save_settings(*settings);
}

}  // namespace quorvanta::repository
