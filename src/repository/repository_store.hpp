#pragma once
// The repositories the user has open as tabs, the active one and the recently
// used ones, kept in repositories.json. The store holds no copy of the file:
// every operation loads it, changes it and writes it back whole, and a failed
// operation writes nothing. Callers hold AppState's store mutex for the whole
// of each operation.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "repository/records.hpp"
#include "repository/repository_error.hpp"
#include "repository/repository_settings.hpp"

namespace quorvanta::repository {

class RepositoryStore {
 public:
  RepositoryStore(std::filesystem::path settings_file,
                  std::optional<std::filesystem::path> startup_repository)
      : settings_file_(std::move(settings_file)),
        startup_repository_(std::move(startup_repository)) {}

  [[nodiscard]] const std::filesystem::path& settings_file() const { return settings_file_; }
  [[nodiscard]] const std::optional<std::filesystem::path>& startup_repository() const {
    return startup_repository_;
  }

  std::expected<RepositorySettings, RepositoryError> load_settings() const;
  std::expected<void, RepositoryError> save_settings(const RepositorySettings& settings) const;

  // Reopens the saved tabs and the start-up repository (used once per process)
  // and chooses the current repository.
  std::expected<BootstrapPayload, RepositoryError> bootstrap();
  // Opens the repository, makes it active and the last tab if it is not a tab yet.
  std::expected<OpenRepositoryPayload, RepositoryError> open(const std::filesystem::path& path);
  // `git init` in an existing directory, then as open.
  std::expected<OpenRepositoryPayload, RepositoryError> initialize(
      const std::filesystem::path& path);
  // Drops the repository from the recent list and as the last repository.
  std::expected<std::vector<RecentRepository>, RepositoryError> remove_recent(
      const std::filesystem::path& path);
  // Stores the tabs, each resolved to its repository directory, and the active one.
  std::expected<void, RepositoryError> save_session(
      const std::vector<std::filesystem::path>& tab_paths,
      const std::optional<std::filesystem::path>& active_path);

  // The repository's worktrees (repository::list_worktrees).
  std::expected<std::vector<WorktreeSummary>, RepositoryError> list_worktrees(
      const std::filesystem::path& path);
  // Creates a worktree of `branch` at <canonical parent>/<directory name>,
  // fetching the branch from `remote` first and starting `new_branch` at it
  // when given, then opens it as open does. Steps that succeeded stay done
  // when a later one fails.
  std::expected<OpenRepositoryPayload, RepositoryError> create_worktree(
      const std::filesystem::path& path, const std::filesystem::path& parent,
      std::string_view directory_name, std::string_view branch,
      const std::optional<std::string>& remote, const std::optional<std::string>& new_branch);

 private:
  // Steps shared by open and initialize, after the summary is known. The
  // recent list keeps `opened`, the folder the user chose, which names the
  // same repository again even where its working tree lies elsewhere.
  std::expected<OpenRepositoryPayload, RepositoryError> remember_opened(
      RepositorySummary summary, const std::filesystem::path& opened);

  std::filesystem::path settings_file_;
  std::optional<std::filesystem::path> startup_repository_;
};

}  // namespace quorvanta::repository
