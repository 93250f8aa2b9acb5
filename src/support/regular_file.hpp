#pragma once
// Opening a file for reading without ever waiting on it. Opening a FIFO waits
// for a writer, and a device may never end its data; a repository can hold
// either under any name Git reads, and a socket as well. Such a file is
// declined with why, never opened.

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "support/unique_fd.hpp"

namespace quorvanta::support {

// What the mode names when a read of it could wait or never end: "a FIFO",
// "a character device", "a block device", "a socket"; none for a regular
// file or a folder.
std::optional<std::string_view> special_file_kind(mode_t mode);

// "<path> is a FIFO, not a regular file".
std::string not_regular_file_text(const std::filesystem::path& path, std::string_view kind);

// Whether a text is one of not_regular_file_text's.
bool is_not_regular_file_text(std::string_view text);

// The file opened for reading (links followed), unless it is a FIFO, a device
// or a socket: that is declined with not_regular_file_text, without waiting.
// A failure to open is the system's description; a folder opens, and reading
// it fails as the system says.
std::expected<UniqueFd, std::string> open_regular_file(const std::filesystem::path& path);

// Why a read of the path (links followed) could wait or never end: the text
// of not_regular_file_text. None for a regular file, a folder, and a path
// that does not exist or cannot be examined (reading it fails at once).
std::optional<std::string> not_regular_file_reason(const std::filesystem::path& path);

}  // namespace quorvanta::support
