#pragma once
// The folders a status can list new files in although no indexed path lies
// in them: an empty folder, or one holding only ignored files. A file made
// there changes that folder's stat data alone, not its parent's, so the
// quick status fingerprint stats them too.

#include <git2.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace quorvanta::working_tree::status {

// The names of the files in a folder that Git and the library read for the
// folder's rules.
bool is_folder_rules_file(std::string_view name);

// Why reading the rules of a folder of the working tree would wait: its
// `.gitignore` or `.gitattributes` is a FIFO, a device or a socket (the
// reason names it); none otherwise.
std::optional<std::string> folder_rules_stall(const std::filesystem::path& folder);

// Calls `visit` with the path (relative to the working tree) of each folder
// below `indexed_folders` (the folders holding indexed paths, "" or "." for
// the top) that holds no indexed path, is not ignored and is no gitlink, at any
// depth. Why not, when there are more than `bound` of them, a folder
// cannot be read, or the rules of a folder it asks about would make that
// question wait (folder_rules_stall): the caller then cannot tell without a
// status.
std::expected<void, std::string> visit_folders_without_indexed_paths(git_repository* repository, const std::filesystem::path& top,
                                         const std::set<std::string>& indexed_folders,
                                         const std::set<std::string>& gitlinks, std::size_t bound,
                                         const std::function<void(const std::string&)>& visit);

}  // namespace quorvanta::working_tree::status
