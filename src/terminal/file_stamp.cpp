/*
 * Turns one stat call into a length and a modification time that can be compared to notice a
 * changed file.
 */
#include "terminal/file_stamp.hpp"

#include <sys/stat.h>

namespace quorvanta::terminal {

std::optional<FileStamp> agent_transcript_file_stamp(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  // 2 s and 5 ns become 2,000,000,005.
  return FileStamp{static_cast<std::uint64_t>(status.st_size),
                   static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 +
                       status.st_mtim.tv_nsec};
}

}  // namespace quorvanta::terminal
