/*
 * Checks ownership and file type before the line count folder or its files are used, and returns
 * each refusal as a short reason for the caller to log or pass on. The folder check before a read
 * works on the path alone. Changing the folder's mode and reading a file go through an open
 * descriptor, so what was checked is also what is changed or read.
 */
#include "history/line_count_file_access.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "support/process.hpp"
#include "support/unique_fd.hpp"

namespace quorvanta::history {
namespace {

using support::system_error_text;
using support::UniqueFd;

// Compares with the effective user, the one whose rights the process's file access uses.
std::expected<void, std::string> check_owner(const struct stat& status) {
  if (status.st_uid != ::geteuid()) {
    return std::unexpected(fmt::format("owned by another user (uid {})", status.st_uid));
  }
  return {};
}

// With O_NOFOLLOW, ELOOP is how open reports a link as the last part of the path.
std::string open_failure(int error) {
  return error == ELOOP ? std::string("a symbolic link") : system_error_text(error);
}

}  // namespace

std::expected<void, std::string> check_count_folder(const std::filesystem::path& folder) {
  struct stat status {};
  // lstat describes the link itself; stat would describe its target and the link test below could
  // never succeed.
  if (::lstat(folder.c_str(), &status) != 0) {
    if (errno == ENOENT) return {};
    return std::unexpected(fmt::format("folder {}", system_error_text(errno)));
  }
  if (S_ISLNK(status.st_mode)) return std::unexpected(std::string("folder is a symbolic link"));
  if (!S_ISDIR(status.st_mode)) return std::unexpected(std::string("folder is not a folder"));
  if (auto owned = check_owner(status); !owned) return std::unexpected("folder " + owned.error());
  return {};
}

std::expected<void, std::string> make_count_folder_private(const std::filesystem::path& folder) {
  const UniqueFd directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!directory) {
    // A link to a folder fails with ELOOP, a link to anything else (and any
    // other non-folder) with ENOTDIR.
    const int error = errno;
    // This lstat may overwrite errno, hence the copy taken first. It only chooses the wording; the
    // folder is refused either way.
    struct stat status {};
    const bool link = ::lstat(folder.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
    return std::unexpected(link ? std::string("folder is a symbolic link")
                                : fmt::format("folder {}", open_failure(error)));
  }
  struct stat status {};
  if (::fstat(directory.get(), &status) != 0) {
    return std::unexpected(fmt::format("folder {}", system_error_text(errno)));
  }
  if (auto owned = check_owner(status); !owned) return std::unexpected("folder " + owned.error());
  // The mask includes the setuid, setgid and sticky bits, so 02700 is also reset to 0700. A folder
  // that is already 0700 is left untouched.
  if ((status.st_mode & 07777) != 0700 && ::fchmod(directory.get(), 0700) != 0) {
    return std::unexpected(fmt::format("folder {}", system_error_text(errno)));
  }
  return {};
}

std::expected<std::optional<std::string>, std::string> read_count_file(
    const std::filesystem::path& file, std::size_t limit) {
  // Not blocking: a FIFO in the file's place would wait for a writer.
  const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) {
    // Only a missing file is an empty success; every other failure to open is a refusal.
    if (errno == ENOENT) return std::optional<std::string>{};
    return std::unexpected(open_failure(errno));
  }
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return std::unexpected(system_error_text(errno));
  if (!S_ISREG(status.st_mode)) return std::unexpected(std::string("not a regular file"));
  if (auto owned = check_owner(status); !owned) return std::unexpected(std::move(owned.error()));
  const auto size = static_cast<std::size_t>(status.st_size);
  // Tested before the buffer is allocated, so an oversized file costs no memory.
  if (size > limit) return std::unexpected(fmt::format("larger than {} bytes", limit));

  // One byte more than the size shows a file that grew since.
  std::string bytes(size + 1, '\0');
  std::size_t filled = 0;
  // One read may return less than asked, so the loop runs until the buffer is full or the file
  // ends. A signal only repeats the call, and a file that shrank is cut to the bytes really read.
  while (filled < bytes.size()) {
    const ssize_t count = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
    if (count < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_error_text(errno));
    }
    if (count == 0) break;
    filled += static_cast<std::size_t>(count);
  }
  if (filled > limit) return std::unexpected(fmt::format("larger than {} bytes", limit));
  bytes.resize(filled);
  return std::optional(std::move(bytes));
}

}  // namespace quorvanta::history
