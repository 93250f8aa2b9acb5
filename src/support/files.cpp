#include "support/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "support/process.hpp"
#include "support/regular_file.hpp"
#include "support/unique_fd.hpp"

#if defined(__GLIBC__)
#if __GLIBC_PREREQ(2, 28)
#define QUORVANTA_HAS_RENAMEAT2 1
#endif
#endif

namespace quorvanta::support::files {
namespace {

std::atomic<WriteInterruption> write_interruption{nullptr};

std::expected<void, std::string> write_to_descriptor(int fd, std::string_view bytes) {
  if (auto written = write_descriptor(fd, bytes); !written) {
    return std::unexpected(system_error_text(written.error()));
  }
  return {};
}

std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                            std::string_view bytes, bool sync,
                                            std::optional<mode_t> mode = std::nullopt) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd) return std::unexpected(system_error_text(errno));
  if (mode && ::fchmod(fd.get(), *mode) != 0) return std::unexpected(system_error_text(errno));
  if (auto written = write_to_descriptor(fd.get(), bytes); !written) return written;
  if (sync && ::fsync(fd.get()) != 0) return std::unexpected(system_error_text(errno));
  if (::close(fd.release()) != 0) return std::unexpected(system_error_text(errno));
  return {};
}

}  // namespace

std::expected<void, int> write_descriptor(int fd, std::string_view bytes) {
  if (const auto interruption = write_interruption.load(std::memory_order_relaxed)) {
    interruption(fd, bytes);
  }
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

void set_write_interruption(WriteInterruption interruption) {
  write_interruption.store(interruption, std::memory_order_relaxed);
}

std::expected<std::string, std::string> read_head(const std::filesystem::path& path,
                                                  std::size_t limit) {
  auto fd = open_regular_file(path);
  if (!fd) return std::unexpected(std::move(fd.error()));
  std::string bytes(limit, '\0');
  std::size_t filled = 0;
  while (filled < limit) {
    const ssize_t count = ::read(fd->get(), bytes.data() + filled, limit - filled);
    if (count < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_error_text(errno));
    }
    if (count == 0) break;
    filled += static_cast<std::size_t>(count);
  }
  bytes.resize(filled);
  return bytes;
}

std::expected<std::string, std::string> read_all(const std::filesystem::path& path) {
  auto fd = open_regular_file(path);
  if (!fd) return std::unexpected(std::move(fd.error()));
  std::string content;
  char buffer[65536];
  for (;;) {
    const ssize_t count = ::read(fd->get(), buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_error_text(errno));
    }
    if (count == 0) break;
    content.append(buffer, static_cast<std::size_t>(count));
  }
  return content;
}

std::expected<void, std::string> write_all(const std::filesystem::path& path,
                                           std::string_view bytes) {
  return write_file(path, bytes, false);
}

std::expected<void, std::string> write_replacing(const std::filesystem::path& path,
                                                 const std::filesystem::path& temporary,
                                                 std::string_view bytes,
                                                 std::optional<mode_t> mode) {
  auto written = write_file(temporary, bytes, true, mode);
  if (written && ::rename(temporary.c_str(), path.c_str()) != 0) {
    written = std::unexpected(system_error_text(errno));
  }
  // A temporary that never became the file is removed, so a failure leaves only the old file.
  if (!written) ::unlink(temporary.c_str());
  return written;
}

int rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
#ifdef QUORVANTA_HAS_RENAMEAT2
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
#else
  // A C library without the wrapper: the kernel call itself.
  constexpr unsigned kRenameNoReplace = 1U << 0;
  return static_cast<int>(
      ::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), kRenameNoReplace));
#endif
}

std::expected<void, std::string> create_directories(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error && !std::filesystem::is_directory(path)) {
    return std::unexpected(system_error_text(error.value()));
  }
  return {};
}

std::expected<void, std::string> create_private_directories(const std::filesystem::path& path) {
  if (path.has_parent_path()) {
    if (auto made = files::create_directories(path.parent_path()); !made) return made;
  }
  if (::mkdir(path.c_str(), 0700) == 0) return {};
  const int error = errno;
  struct stat info {};
  if (error != EEXIST || ::stat(path.c_str(), &info) != 0) return std::unexpected(system_error_text(error));
  if (!S_ISDIR(info.st_mode)) return std::unexpected(system_error_text(ENOTDIR));
  if ((info.st_mode & 07777) != 0700 && ::chmod(path.c_str(), 0700) != 0) {
    return std::unexpected(system_error_text(errno));
  }
  return {};
}

}  // namespace quorvanta::support::files
