#include "repository/repository_store.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <future>

#include "git_command/automatic_settings.hpp"
#include "git_command/git_command.hpp"
#include "git_command/run_origin.hpp"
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

// What the tabs and the recent list keep for a repository opened from
// `opened`: its root, unless the root lies outside that folder (a working
// tree the repository's own configuration puts elsewhere, maybe inside
// another repository, which the root would then name instead); then the
// folder the user chose.
fs::path kept_entry_for(const fs::path& opened, const fs::path& root) {
  std::error_code ignored;
  const auto chosen = fs::weakly_canonical(opened, ignored);
  const auto [root_end, chosen_end] = std::ranges::mismatch(root, chosen);
  (void)chosen_end;
  return root_end == root.end() ? root : opened;
}

// What a tab the window names by `tab` (its summary's path, the working
// tree's root) is saved as. A saved tab kept by the folder the user opened is
// found by its root; any other by the repository directory that holds `tab`.
std::expected<std::optional<fs::path>, RepositoryError> saved_tab_entry(
    const fs::path& tab, const std::vector<fs::path>& tabs, const std::vector<fs::path>& saved) {
  if (!contains_path(saved, tab)) {
    for (const auto& entry : saved) {
      if (contains_path(tabs, entry)) continue;
      const auto root = repository_root(entry);
      if (root && same_path(*root, tab)) return std::optional<fs::path>(entry);
    }
  }
  return session_repository_path(tab);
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

  // Each repository is opened on a thread of its own: one that is slow to
  // read (each read is bounded) never holds up the others.
  using Opened = std::expected<RepositorySummary, RepositoryError>;
  const auto opening = [](fs::path path) {
    return std::async(std::launch::async,
                      git_command::carry_origin([path = std::move(path)] { return open_repository(path); }));
  };
  std::optional<std::future<Opened>> startup_opening;
  const auto startup_path = std::exchange(startup_repository_, std::nullopt);
  if (startup_path) startup_opening = opening(*startup_path);
  std::vector<fs::path> reopen = settings->open_paths;
  if (reopen.empty() && settings->last_repository) reopen.push_back(*settings->last_repository);
  std::vector<std::future<Opened>> reopening;
  for (const auto& path : reopen) reopening.push_back(opening(path));

  std::optional<RepositorySummary> startup;
  fs::path startup_entry;
  if (startup_opening) {
    if (auto opened = startup_opening->get()) {
      startup_entry = kept_entry_for(*startup_path, opened->path);
      startup = std::move(*opened);
    }
  }
  std::vector<RepositorySummary> kept;
  // What each kept tab is saved as: the folder it was opened from, or its root.
  std::vector<fs::path> kept_entries;
  std::vector<UnreadableRepository> unreadable;
  // The saved tabs in their order, those that could not be read among them.
  std::vector<fs::path> tab_paths;
  for (std::size_t index = 0; index < reopen.size(); ++index) {
    auto opened = reopening[index].get();
    if (opened) {
      tab_paths.push_back(kept_entry_for(reopen[index], opened->path));
      kept_entries.push_back(tab_paths.back());
      kept.push_back(std::move(*opened));
      continue;
    }
    // A repository that is gone is dropped; one that is there but could not
    // be read keeps its tab, with why.
    const auto kind = opened.error().kind();
    if (kind == RepositoryError::Kind::PathNotFound || kind == RepositoryError::Kind::NotGitRepository ||
        kind == RepositoryError::Kind::InvalidRepositoryPath) {
      continue;
    }
    if (std::ranges::any_of(unreadable, [&](const UnreadableRepository& entry) {
          return same_path(entry.path, reopen[index]);
        })) {
      continue;
    }
    auto name = last_name(reopen[index]);
    unreadable.push_back({reopen[index], name && support::utf8::is_valid(*name) ? *name : std::string("Repository"),
                          opened.error().message()});
    tab_paths.push_back(reopen[index]);
  }

  if (startup) {
    const auto same = std::ranges::find_if(kept, [&](const RepositorySummary& summary) {
      return same_path(summary.path, startup->path);
    });
    if (same != kept.end()) {
      *same = *startup;
      settings->active_repository = kept_entries[static_cast<std::size_t>(same - kept.begin())];
    } else {
      kept.push_back(*startup);
      kept_entries.push_back(startup_entry);
      if (!contains_path(tab_paths, startup_entry)) tab_paths.push_back(startup_entry);
      settings->active_repository = startup_entry;
    }
  }

  // The tab chosen last, by what it was saved as (or, as older settings
  // name it, by its root).
  const auto preferred =
      settings->active_repository ? settings->active_repository : settings->last_repository;
  std::optional<std::size_t> current;
  for (std::size_t index = 0; preferred && index < kept.size(); ++index) {
    if (same_path(kept_entries[index], *preferred) || same_path(kept[index].path, *preferred)) {
      current = index;
      break;
    }
  }
  if (!current && !kept.empty()) current = 0;

  settings->open_paths = std::move(tab_paths);
  settings->active_repository = current ? std::optional(kept_entries[*current]) : std::nullopt;
  settings->last_repository = settings->active_repository;
  for (auto it = kept_entries.rbegin(); it != kept_entries.rend(); ++it) {
    remember_repository(settings->recent_paths, *it);
  }
  if (current) remember_repository(settings->recent_paths, kept_entries[*current]);

  if (auto saved = save_settings(*settings); !saved) return std::unexpected(saved.error());
  auto current_summary = current ? std::optional(kept[*current]) : std::nullopt;
  return BootstrapPayload{std::move(current_summary), std::move(kept),
                          inspect_recents(settings->recent_paths), std::move(unreadable)};
}

std::expected<OpenRepositoryPayload, RepositoryError> RepositoryStore::remember_opened(
    RepositorySummary summary, const fs::path& opened) {
  auto settings = load_settings();
  if (!settings) return std::unexpected(settings.error());
  remember_repository(settings->recent_paths, opened);
  settings->last_repository = opened;
  settings->active_repository = opened;
  if (!contains_path(settings->open_paths, opened)) settings->open_paths.push_back(opened);
  settings->version = kSettingsVersion;
  if (auto saved = save_settings(*settings); !saved) return std::unexpected(saved.error());
  return OpenRepositoryPayload{std::move(summary), inspect_recents(settings->recent_paths), {}};
}

std::expected<OpenRepositoryPayload, RepositoryError> RepositoryStore::open(const fs::path& path) {
  auto summary = open_repository(path);
  if (!summary) return std::unexpected(summary.error());
  auto remembered = kept_entry_for(path, summary->path);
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
  auto settings = load_settings();
  if (!settings) return std::unexpected(settings.error());
  std::vector<fs::path> tabs;
  for (const auto& path : tab_paths) {
    auto directory = saved_tab_entry(path, tab_paths, settings->open_paths);
    if (!directory) return std::unexpected(directory.error());
    if (*directory && !contains_path(tabs, **directory)) tabs.push_back(std::move(**directory));
  }
  std::optional<fs::path> active;
  if (active_path) {
    auto directory = saved_tab_entry(*active_path, tab_paths, settings->open_paths);
    if (!directory) return std::unexpected(directory.error());
    if (*directory) {
      if (!contains_path(tabs, **directory)) {
        return std::unexpected(
            RepositoryError::refused("active repository is not present in the open tab session"));
      }
      active = std::move(**directory);
    }
  }
  settings->open_paths = std::move(tabs);
  settings->active_repository = active;
  settings->last_repository = std::move(active);
  settings->version = kSettingsVersion;
  return save_settings(*settings);
}

}  // namespace quorvanta::repository
