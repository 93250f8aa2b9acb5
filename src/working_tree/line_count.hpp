#pragma once
// Line counts of untracked text files for the status list.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace quorvanta::working_tree::status {

// The number of lines of a regular file (symbolic links followed): LF bytes,
// plus one when the last byte is not LF; 0 for an empty file; at most the
// largest 32-bit count. Files of every size are counted (one past the size
// Git compares shows its lines as added too), read in pieces. Absent for
// anything that is not a regular file, a file that cannot be read, or one
// holding a NUL byte.
//
// Status runs every few seconds while a repository is open, so counts are
// kept per file for the life of the process and reused while the file's
// device, inode, size, modification and change times are unchanged.
std::optional<std::uint32_t> count_text_file_lines(const std::filesystem::path& file);

}  // namespace quorvanta::working_tree::status
