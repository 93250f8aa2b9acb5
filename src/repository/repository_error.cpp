#include "repository/repository_error.hpp"

#include "support/command_line_limit.hpp"
#include "support/redact.hpp"
#include "support/utf8.hpp"

namespace quorvanta::repository {

using support::utf8::path_text;

RepositoryError RepositoryError::path_not_found(const std::filesystem::path& path) {
  return {Kind::PathNotFound, path_text(path)};
}
RepositoryError RepositoryError::not_git_repository(const std::filesystem::path& path) {
  return {Kind::NotGitRepository, path_text(path)};
}
RepositoryError RepositoryError::git_unavailable(std::string text) {
  // Git is there; what was asked of it was too long to pass
  // (support::kCommandLineTooLong) or held a NUL (support::kNulInCommandLine).
  // The NUL check is this program's own, so it is worded as its refusal.
  if (text.starts_with(support::kNulInCommandLine)) return {Kind::Refused, std::move(text)};
  if (text.starts_with(support::kCommandLineTooLong)) return {Kind::GitFailed, std::move(text)};
  return {Kind::GitUnavailable, std::move(text)};
}
RepositoryError RepositoryError::git_failed(std::string text) {
  // Git's own texts may name an address with its credentials; these reach the
  // window and the logs.
  return {Kind::GitFailed, support::redact_credentials(text)};
}
RepositoryError RepositoryError::cancelled(std::string text) {
  return {Kind::Cancelled, std::move(text)};
}
RepositoryError RepositoryError::refused(std::string text) {
  return {Kind::Refused, std::move(text)};
}
RepositoryError RepositoryError::invalid_repository_path(const std::filesystem::path& path) {
  return {Kind::InvalidRepositoryPath, path_text(path)};
}
RepositoryError RepositoryError::settings_read(std::string text) {
  return {Kind::SettingsRead, std::move(text)};
}
RepositoryError RepositoryError::settings_write(std::string text) {
  return {Kind::SettingsWrite, std::move(text)};
}

std::string RepositoryError::message() const {
  switch (kind_) {
    case Kind::PathNotFound: return "repository path does not exist: " + detail_;
    case Kind::NotGitRepository: return "path is not a Git repository: " + detail_;
    case Kind::GitUnavailable: return "Git is not installed or could not be started: " + detail_;
    case Kind::GitFailed: return "Git failed: " + detail_;
    case Kind::Cancelled:
    case Kind::Refused: return detail_;
    case Kind::InvalidRepositoryPath: return "repository path has no final component: " + detail_;
    case Kind::SettingsRead: return "could not read application settings: " + detail_;
    case Kind::SettingsWrite: return "could not save application settings: " + detail_;
  }
  return detail_;
}

}  // namespace quorvanta::repository
