#pragma once
// A directory tree only its owner reads: the directory (created if missing)
// and every directory below it 0700, every file in it 0600. Run over a tree
// made earlier with looser modes, it repairs them. Symbolic links are left
// alone and not followed.

#include <expected>
#include <filesystem>
#include <string>

namespace quorvanta::support::files {

std::expected<void, std::string> make_private_tree(const std::filesystem::path& directory);

}  // namespace quorvanta::support::files
