#include "support/private_tree.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "support/files.hpp"

namespace quorvanta::support::files {

std::expected<void, std::string> make_private_tree(const std::filesystem::path& directory) {
  if (auto made = create_private_directories(directory); !made) return made;
  std::error_code error;
  std::filesystem::recursive_directory_iterator entries(directory, error);
  if (error) return std::unexpected(error.message());
  for (const auto end = std::filesystem::recursive_directory_iterator(); entries != end;
       entries.increment(error)) {
    if (error) return std::unexpected(error.message());
    struct stat info {};
    if (::lstat(entries->path().c_str(), &info) != 0) continue;  // gone meanwhile
    mode_t wanted = 0;
    if (S_ISDIR(info.st_mode)) {
      wanted = 0700;
    } else if (S_ISREG(info.st_mode)) {
      wanted = 0600;
    } else {
      continue;
    }
    if ((info.st_mode & 07777) != wanted && ::chmod(entries->path().c_str(), wanted) != 0) {
      return std::unexpected(entries->path().string() + ": " + std::strerror(errno));
    }
  }
  return {};
}

}  // namespace quorvanta::support::files
