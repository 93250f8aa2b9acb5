#include "repository/recent_repositories.hpp"

#include <sys/stat.h>

#include <algorithm>

#include "repository/inspection.hpp"
#include "repository/path_parts.hpp"
#include "support/utf8.hpp"

namespace quorvanta::repository {
namespace {

namespace fs = std::filesystem;

bool exists(const fs::path& path, mode_t type) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && (info.st_mode & S_IFMT) == type;
}

bool holds_repository(const fs::path& directory) {
  return exists(directory / ".git", S_IFDIR) || exists(directory / ".git", S_IFREG) ||
         (exists(directory / "HEAD", S_IFREG) && exists(directory / "objects", S_IFDIR) &&
          exists(directory / "refs", S_IFDIR));
}

}  // namespace

void remember_repository(std::vector<fs::path>& recent, const fs::path& path) {
  std::erase_if(recent, [&](const fs::path& entry) { return same_path(entry, path); });
  recent.insert(recent.begin(), path);
  if (recent.size() > kRecentRepositoryLimit) recent.resize(kRecentRepositoryLimit);
}

std::vector<RecentRepository> inspect_recents(const std::vector<fs::path>& paths) {
  std::vector<RecentRepository> recents;
  recents.reserve(paths.size());
  for (const auto& path : paths) {
    auto summary = open_repository(path);
    if (summary) {
      std::string name = summary->name;
      recents.push_back({path, std::move(name), true, std::move(*summary)});
      continue;
    }
    auto name = last_name(path);
    if (!name || !support::utf8::is_valid(*name)) name = "Missing repository";
    recents.push_back({path, std::move(*name), false, std::nullopt});
  }
  return recents;
}

fs::path resolved_or_given(const fs::path& path) {
  std::error_code error;
  auto resolved = fs::canonical(path, error);
  return error ? path : resolved;
}

std::expected<std::optional<fs::path>, RepositoryError> session_repository_path(
    const fs::path& path) {
  if (auto whole = refuse_nul_in_path(path); !whole) return std::unexpected(whole.error());
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::optional<fs::path>{};
  if (!S_ISDIR(info.st_mode)) return std::unexpected(RepositoryError::not_git_repository(path));
  for (fs::path directory = resolved_or_given(path);; directory = directory.parent_path()) {
    if (holds_repository(directory)) return std::optional<fs::path>(directory);
    if (!directory.has_relative_path() || directory.parent_path() == directory) break;
  }
  return std::unexpected(RepositoryError::not_git_repository(path));
}

}  // namespace quorvanta::repository
