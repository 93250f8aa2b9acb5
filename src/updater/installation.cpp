#include "updater/installation.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "support/process.hpp"
#include "support/unique_fd.hpp"
#include "updater/package_signature.hpp"

namespace quorvanta::updater {
namespace {

std::string staging_prefix(const std::filesystem::path& installation) {
  return "." + installation.filename().string() + ".update-";
}

// The installation's path without a trailing separator, so that its parent
// and its name are the directory's own.
std::filesystem::path plain(const std::filesystem::path& installation) {
  auto path = installation.lexically_normal();
  if (!path.has_filename()) path = path.parent_path();
  return path;
}

void sync_directory(const std::filesystem::path& directory) {
  support::UniqueFd fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) ::fsync(fd.get());
}

std::expected<void, std::string> check_executable(const std::filesystem::path& tree) {
  struct stat info {};
  const auto executable = tree / kExecutableName;
  if (::lstat(executable.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || (info.st_mode & 0100) == 0) {
    return std::unexpected("the update package is refused: it holds no executable " +
                           std::string(kExecutableName) + " at its top");
  }
  return {};
}

}  // namespace

std::expected<Staging, std::string> Staging::create(const std::filesystem::path& installation) {
  const auto directory = plain(installation);
  std::string pattern = (directory.parent_path() / (staging_prefix(directory) + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    return std::unexpected("cannot write beside the installation in " + directory.parent_path().string() +
                           ": " + support::system_error_text(errno));
  }
  return Staging(std::filesystem::path(pattern));
}

Staging::Staging(Staging&& other) noexcept
    : path_(std::move(other.path_)), kept_(std::exchange(other.kept_, true)) {}

Staging::~Staging() {
  if (kept_ || path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::expected<std::filesystem::path, std::string> install_staged_package(
    Staging& staging, const std::filesystem::path& installation, std::string_view signature,
    std::string_view public_key, const UnpackLimits& limits, const UnpackProgress& progress) {
  const auto directory = plain(installation);
  struct stat info {};
  if (::lstat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return std::unexpected("the installation " + directory.string() + " is not a directory");
  }
  if (signature.empty()) return std::unexpected(std::string("the update package is refused: it is not signed"));
  if (auto verified = verify_package_signature(staging.package(), signature, public_key); !verified) {
    return std::unexpected("the update package is refused: " + verified.error());
  }
  if (::mkdir(staging.tree().c_str(), 0755) != 0) {
    return std::unexpected("cannot unpack the update: " + support::system_error_text(errno));
  }
  if (auto unpacked = unpack_package(staging.package(), staging.tree(), limits, progress); !unpacked) {
    return std::unexpected(unpacked.error());
  }
  if (auto executable = check_executable(staging.tree()); !executable) return std::unexpected(executable.error());
  sync_directory(staging.tree());

  if (::renameat2(AT_FDCWD, staging.tree().c_str(), AT_FDCWD, directory.c_str(), RENAME_EXCHANGE) != 0) {
    return std::unexpected("cannot replace the installation " + directory.string() + ": " +
                           support::system_error_text(errno));
  }
  staging.keep();
  sync_directory(directory.parent_path());
  std::error_code ignored;
  std::filesystem::remove(staging.package(), ignored);
  return directory / kExecutableName;
}

void remove_leftover_stagings(const std::filesystem::path& installation) {
  const auto directory = plain(installation);
  const auto prefix = staging_prefix(directory);
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(directory.parent_path(), error)) {
    const auto name = entry.path().filename().string();
    if (!name.starts_with(prefix)) continue;
    std::error_code ignored;
    if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) {
      std::filesystem::remove_all(entry.path(), ignored);
    }
  }
}

}  // namespace quorvanta::updater
