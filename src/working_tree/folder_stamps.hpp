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

namespace quorvanta::working_tree::status {

// Calls `visit` with the path (relative to the working tree) of each folder
// below `indexed_folders` (the folders holding indexed paths, "" or "." for
// the top) that holds no indexed path, is not ignored and is no gitlink, at any
// depth. Why not, when there are more than `bound` of them or a folder
// cannot be read: the caller then cannot tell without a status.
std::expected<void, std::string> visit_folders_without_indexed_paths(git_repository* repository, const std::filesystem::path& top,
                                         const std::set<std::string>& indexed_folders,
                                         const std::set<std::string>& gitlinks, std::size_t bound,
                                         const std::function<void(const std::string&)>& visit);

}  // namespace quorvanta::working_tree::status
