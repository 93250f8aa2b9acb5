/*
 * Reads modification and birth times through stat and statx and brings both to milliseconds by one
 * shared rule.
 */
#include "terminal/file_times.hpp"

#include <fcntl.h>
#include <sys/stat.h>

namespace quorvanta::terminal {
namespace {

// Fractions are cut, not rounded: 2 s and 345,678,901 ns give 2345.
std::optional<std::uint64_t> millis(std::int64_t seconds, std::uint32_t nanoseconds) {
  if (seconds < 0) return std::nullopt;
  return static_cast<std::uint64_t>(seconds) * 1000 + nanoseconds / 1'000'000;
}

}  // namespace

std::optional<std::uint64_t> modified_millis(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return millis(status.st_mtim.tv_sec, static_cast<std::uint32_t>(status.st_mtim.tv_nsec));
}

std::optional<std::uint64_t> created_millis(const std::filesystem::path& path) {
  struct statx status {};
  // statx can succeed without a birth time, so the returned mask must be checked too.
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &status) != 0 ||
      (status.stx_mask & STATX_BTIME) == 0) {
    return std::nullopt;
  }
  return millis(status.stx_btime.tv_sec, status.stx_btime.tv_nsec);
}

}  // namespace quorvanta::terminal
