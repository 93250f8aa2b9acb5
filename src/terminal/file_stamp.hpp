#pragma once
// A cheap stand-in for a file's contents: its length and modification time.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace quorvanta::terminal {

struct FileStamp {
  std::uint64_t length = 0;
  std::optional<std::int64_t> modified_nanoseconds;

  bool operator==(const FileStamp&) const = default;
};

// The stamp of a file (symbolic links followed); nothing when its metadata
// cannot be read.
std::optional<FileStamp> agent_transcript_file_stamp(const std::filesystem::path& path);

// Whether two stamps are known and equal: a missing stamp equals nothing.
inline bool same_stamp(const std::optional<FileStamp>& a, const std::optional<FileStamp>& b) {
  return a && b && *a == *b;
}

}  // namespace quorvanta::terminal
