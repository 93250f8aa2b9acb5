/*
 * Counts the lines of a file behind a cache shared by the whole process. count_text_file_lines
 * stats the file, returns the stored count if the stamp matches, and otherwise lets count_lines
 * read it and stores the result. The mutex guards the map alone and is not held while a file is
 * read.
 */
#include "working_tree/line_count.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <string_view>
#include <mutex>
#include <string>
#include <unordered_map>

#include "support/unique_fd.hpp"
#include "support/regular_file.hpp"

namespace quorvanta::working_tree::status {
namespace {

// The change time is part of the stamp because a program can set the modification time back after
// writing.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t modified_seconds = 0;
  long modified_nanoseconds = 0;
  std::int64_t changed_seconds = 0;
  long changed_nanoseconds = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// Absent counts are kept too, so a binary file is not read again until its stamp changes.
struct CachedCount {
  FileIdentity identity;
  std::optional<std::uint32_t> lines;
};

// Bounded so that a repository with a very large number of untracked files
// cannot grow it without limit; it starts over once full.
constexpr std::size_t kCacheEntries = 200'000;

std::mutex cache_mutex;
std::unordered_map<std::string, CachedCount>& cache() {
  static std::unordered_map<std::string, CachedCount> counts;
  return counts;
}

FileIdentity identity_of(const struct stat& status) {
  return {status.st_dev, status.st_ino, status.st_size, status.st_mtim.tv_sec,
          status.st_mtim.tv_nsec, status.st_ctim.tv_sec, status.st_ctim.tv_nsec};
}

// Read in pieces, so that a file of any size costs one buffer.
std::optional<std::uint32_t> count_lines(const std::filesystem::path& file) {
  auto opened = support::open_regular_file(file);
  if (!opened) return std::nullopt;
  const support::UniqueFd descriptor = std::move(*opened);
  std::array<char, 64 * 1024> buffer{};
  std::uint64_t line_feeds = 0;
  char last = '\n';
  bool empty = true;
  for (;;) {
    const auto got = ::read(descriptor.get(), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    const std::string_view piece(buffer.data(), static_cast<std::size_t>(got));
    if (piece.find('\0') != std::string_view::npos) return std::nullopt;
    line_feeds += static_cast<std::uint64_t>(std::ranges::count(piece, '\n'));
    last = piece.back();
    empty = false;
  }
  if (empty) return 0;
  // "a\nb" has one line feed and ends in b, so 2 lines; "a\nb\n" has two and stays at 2.
  const auto lines = line_feeds + (last == '\n' ? 0 : 1);
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(lines, UINT32_MAX));
}

}  // namespace

std::optional<std::uint32_t> count_text_file_lines(const std::filesystem::path& file) {
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0) return std::nullopt;
  if (!S_ISREG(status.st_mode)) return std::nullopt;
  // Taken before the file is read: if it changes meanwhile, the count is stored under the older
  // stamp and the next call counts again.
  const auto identity = identity_of(status);
  {
    std::lock_guard lock(cache_mutex);
    const auto found = cache().find(file.native());
    if (found != cache().end() && found->second.identity == identity) return found->second.lines;
  }
  const auto lines = count_lines(file);
  // Another thread may have counted the same file in between; the later result replaces the
  // earlier.
  std::lock_guard lock(cache_mutex);
  if (cache().size() >= kCacheEntries) cache().clear();
  cache().insert_or_assign(file.native(), CachedCount{identity, lines});
  return lines;
}

}  // namespace quorvanta::working_tree::status
