#pragma once
// Where the program's own work may write in a repository's Git folder: a
// file that lies inside that folder once every link on its way is followed,
// and that is a regular file or not there yet. A link, a FIFO or a folder in
// its place, or a link on its way out of the folder, means the write would
// land elsewhere (Git appends and renames through what it finds), so the
// work declines that step instead.

#include <expected>
#include <filesystem>
#include <string>

namespace quorvanta::repository {

// Nothing when `git_folder / relative` may be written by the program's own
// work; otherwise the reason, naming the file.
std::expected<void, std::string> own_write_allowed(const std::filesystem::path& git_folder,
                                                   const std::filesystem::path& relative);

}  // namespace quorvanta::repository
