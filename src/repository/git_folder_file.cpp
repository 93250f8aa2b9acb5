#include "repository/git_folder_file.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include <fmt/format.h>

#include "support/utf8.hpp"

namespace quorvanta::repository {
namespace {

namespace fs = std::filesystem;

bool inside(const fs::path& folder, const fs::path& candidate) {
  const auto [end, unused] = std::mismatch(folder.begin(), folder.end(), candidate.begin(), candidate.end());
  return end == folder.end();
}

std::string declined(const fs::path& file, std::string_view what) {
  return fmt::format("{} {}; the program's own work writes only regular files inside the "
                     "repository's Git folder",
                     support::utf8::path_text(file), what);
}

}  // namespace

std::expected<void, std::string> own_write_allowed(const fs::path& git_folder,
                                                   const fs::path& relative) {
  const auto file = git_folder / relative;
  std::error_code error;
  const auto folder = fs::canonical(git_folder, error);
  if (error) return std::unexpected(declined(git_folder, "cannot be resolved"));
  // The folders on the way, every link followed; the last part itself is
  // judged as it stands, since a link there is written through.
  const auto parent = fs::weakly_canonical(folder / relative.parent_path(), error);
  if (error || !inside(folder, parent)) {
    return std::unexpected(declined(file, "lies outside the repository's Git folder"));
  }
  struct stat status {};
  if (::lstat((parent / relative.filename()).c_str(), &status) != 0) {
    if (errno == ENOENT) return {};
    return std::unexpected(declined(file, "cannot be read"));
  }
  if (!S_ISREG(status.st_mode)) return std::unexpected(declined(file, "is not a regular file"));
  return {};
}

}  // namespace quorvanta::repository
