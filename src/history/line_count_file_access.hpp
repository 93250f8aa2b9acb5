#pragma once
// How the kept line counts reach the disk: the folder and its files are the
// user's own, found where they are (a symbolic link is not followed), and a
// file is read only up to the bound the writer keeps it within. Anything else
// in their place (a FIFO, a device, a link, another user's file, a file
// grown past the bound) is refused with the reason, never waited on.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace quorvanta::history {

// Whether the folder, when it exists, is a folder of this user's and not a
// symbolic link. A missing folder is fine.
std::expected<void, std::string> check_count_folder(const std::filesystem::path& folder);

// Leaves the existing folder 0700 after checking it as above, through a
// descriptor opened without following a link.
std::expected<void, std::string> make_count_folder_private(const std::filesystem::path& folder);

// The file's bytes when it is a regular file of this user's of at most
// `limit` bytes; none when there is no file.
std::expected<std::optional<std::string>, std::string> read_count_file(
    const std::filesystem::path& file, std::size_t limit);

}  // namespace quorvanta::history
