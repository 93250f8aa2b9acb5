#pragma once
// The error of all Git work. Its message is its only outward form: commands
// answer it as their error text and the operation log stores it.

#include <filesystem>
#include <string>

namespace quorvanta::repository {

class RepositoryError {
 public:
  enum class Kind {
    PathNotFound,
    NotGitRepository,
    GitUnavailable,
    GitFailed,
    // The user stopped the run: not a failure of Git's.
    Cancelled,
    // This program declined the request before asking Git (a path with
    // conflict markers, a selection that no longer matches), or a step of its
    // own failed (a file it could not write): its own words, not Git's.
    Refused,
    InvalidRepositoryPath,
    SettingsRead,
    SettingsWrite,
  };

  static RepositoryError path_not_found(const std::filesystem::path& path);
  static RepositoryError not_git_repository(const std::filesystem::path& path);
  static RepositoryError git_unavailable(std::string text);
  static RepositoryError git_failed(std::string text);
  static RepositoryError cancelled(std::string text);
  static RepositoryError refused(std::string text);
  static RepositoryError invalid_repository_path(const std::filesystem::path& path);
  static RepositoryError settings_read(std::string text);
  static RepositoryError settings_write(std::string text);

  [[nodiscard]] Kind kind() const { return kind_; }
  // The payload as written in the message (paths with invalid UTF-8 replaced).
  [[nodiscard]] const std::string& detail() const { return detail_; }
  [[nodiscard]] std::string message() const;

  friend bool operator==(const RepositoryError&, const RepositoryError&) = default;

 private:
  RepositoryError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}
  Kind kind_;
  std::string detail_;
};

}  // namespace quorvanta::repository
