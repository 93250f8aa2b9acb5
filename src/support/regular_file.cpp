#include "support/regular_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "support/process.hpp"
#include "support/utf8.hpp"

namespace quorvanta::support {

std::optional<std::string_view> special_file_kind(mode_t mode) {
  if (S_ISREG(mode) || S_ISDIR(mode)) return std::nullopt;
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "a special file";
}

std::string not_regular_file_text(const std::filesystem::path& path, std::string_view kind) {
  return utf8::path_text(path) + " is " + std::string(kind) + ", not a regular file";
}

bool is_not_regular_file_text(std::string_view text) {
  return text.ends_with(", not a regular file");
}

std::expected<UniqueFd, std::string> open_regular_file(const std::filesystem::path& path) {
  // Examined before it is opened, so that no device is opened at all; and
  // again once open, in case the name was replaced meanwhile. The open itself
  // does not wait: a FIFO answers at once, and is then declined.
  struct stat named {};
  if (::stat(path.c_str(), &named) != 0) return std::unexpected(system_error_text(errno));
  if (const auto kind = special_file_kind(named.st_mode)) {
    return std::unexpected(not_regular_file_text(path, *kind));
  }
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd) return std::unexpected(system_error_text(errno));
  struct stat opened {};
  if (::fstat(fd.get(), &opened) != 0) return std::unexpected(system_error_text(errno));
  if (const auto kind = special_file_kind(opened.st_mode)) {
    return std::unexpected(not_regular_file_text(path, *kind));
  }
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return std::unexpected(system_error_text(errno));
  }
  return fd;
}

std::optional<std::string> not_regular_file_reason(const std::filesystem::path& path) {
  struct stat named {};
  if (::stat(path.c_str(), &named) != 0) return std::nullopt;
  const auto kind = special_file_kind(named.st_mode);
  if (!kind) return std::nullopt;
  return not_regular_file_text(path, *kind);
}

}  // namespace quorvanta::support
