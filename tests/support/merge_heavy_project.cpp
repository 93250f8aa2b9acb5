/*
 * Builds the merge-heavy repository by running the fixture script, and lets test processes share
 * one build per commit count and generator source. shared_merge_heavy_project derives a folder
 * name, takes the lock that goes with it and only then calls build_merge_heavy_project.
 */
#include "support/merge_heavy_project.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "support/build_paths.hpp"
#include "support/process.hpp"

namespace quorvanta::testing {

std::expected<void, std::string> build_merge_heavy_project(const std::filesystem::path& directory,
                                                           int commits) {
  support::ProcessSpec build;
  build.program = (bench_fixtures_directory() / "merge_heavy.sh").string();
  build.arg(directory.string()).arg(std::to_string(commits));
  const auto built = support::run_process(build, {});
  // A script that could not be run gives run_process's error; one that ran and failed gives its
  // own stderr.
  if (!built) return std::unexpected(built.error());
  if (!built->status.success()) return std::unexpected(built->stderr_bytes);
  return {};
}

namespace {

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// An exclusive lock on a file, held while it lives.
class FileLock {
 public:
  // flock waits until the present holder lets go. O_CLOEXEC matters because the lock belongs to
  // the open file: a descriptor inherited by the script's processes could keep it held after this
  // object closes its own.
  explicit FileLock(const std::filesystem::path& path)
      : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  // Closing releases the lock. The file stays, so later processes lock the same one.
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_;
};

}  // namespace

std::expected<std::filesystem::path, std::string> shared_merge_heavy_project(int commits) {
  const auto scripts = bench_fixtures_directory();
  const auto sources =
      file_text(scripts / "merge_heavy.sh") + file_text(scripts / "generate_merge_heavy.cpp");
  const auto cache = fixture_cache_directory();
  std::error_code error;
  std::filesystem::create_directories(cache, error);
  if (error) return std::unexpected("no fixture cache: " + error.message());
  // With 40 commits the name is "merge-heavy-40-" and 16 hex digits. Editing either source changes
  // the digits, so an outdated build is not picked up.
  const auto name =
      fmt::format("merge-heavy-{}-{:016x}", commits, std::hash<std::string>{}(sources));
  // Held until return, on the error path too.
  const FileLock lock(cache / (name + ".lock"));
  // The script leaves a finished build of the same version as it is.
  if (auto built = build_merge_heavy_project(cache / name, commits); !built) {
    return std::unexpected(built.error());
  }
  return cache / name;
}

}  // namespace quorvanta::testing
