#pragma once
// Whole-file reads and writes with failures as the system's error text.

#include <sys/types.h>

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorvanta::support::files {

// A FIFO, a device or a socket is declined without waiting on it
// (support/regular_file.hpp), here and in read_head.
std::expected<std::string, std::string> read_all(const std::filesystem::path& path);

// Writes every byte to the descriptor, carrying on after short writes and
// interruptions; the error is the errno of the failed write. Every file the
// program writes goes through here.
std::expected<void, int> write_descriptor(int fd, std::string_view bytes);

// For the crash tests only: called before each write_descriptor with the
// descriptor and the bytes about to go out, so a test can stop the process
// in the middle of a write. Null (the default) means no check.
using WriteInterruption = void (*)(int fd, std::string_view bytes);
void set_write_interruption(WriteInterruption interruption);

// At most `limit` bytes from the start of the file.
std::expected<std::string, std::string> read_head(const std::filesystem::path& path, std::size_t limit);

// Creates or truncates the file and writes the bytes in place.
std::expected<void, std::string> write_all(const std::filesystem::path& path, std::string_view bytes);

// Writes the bytes to `temporary` and renames it over `path`, so a reader sees
// either the old file or the new one, never half of one. The data is flushed
// to disk before the rename; on failure the temporary is removed. With a mode, the new file gets
// exactly that mode (whatever the umask), so a rewritten file keeps the old one's.
std::expected<void, std::string> write_replacing(const std::filesystem::path& path,
                                                 const std::filesystem::path& temporary,
                                                 std::string_view bytes,
                                                 std::optional<mode_t> mode = std::nullopt);

// Moves `from` to `to` in one call that fails with EEXIST when `to` exists,
// so a name that appears meanwhile is never replaced. Answers 0, or -1 with
// errno set, as rename(2) does.
int rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Creates the directory and its missing ancestors; an existing one is fine.
std::expected<void, std::string> create_directories(const std::filesystem::path& path);

// As create_directories, and the directory itself (new or found) is left
// 0700: what the application keeps there is its owner's alone. Missing
// ancestors get the usual mode.
std::expected<void, std::string> create_private_directories(const std::filesystem::path& path);

}  // namespace quorvanta::support::files
