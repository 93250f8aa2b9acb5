#include "working_tree/folder_stamps.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "support/regular_file.hpp"

namespace quorvanta::working_tree::status {
namespace {

struct DirectoryCloser {
  void operator()(DIR* directory) const { ::closedir(directory); }
};

bool is_top(const std::string& folder) { return folder.empty() || folder == "."; }

std::string joined(const std::string& folder, const char* name) {
  return is_top(folder) ? std::string(name) : folder + "/" + name;
}

bool is_folder(const std::filesystem::path& top, const std::string& relative, const dirent& entry) {
  if (entry.d_type == DT_DIR) return true;
  if (entry.d_type != DT_UNKNOWN) return false;
  struct stat info {};
  return ::lstat((top / relative).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The sub-folders of `folder` (none when it is gone: its stat data tell
// that), or why it cannot be read.
std::expected<std::vector<std::string>, std::string> sub_folders(const std::filesystem::path& top,
                                                                 const std::string& folder) {
  const std::unique_ptr<DIR, DirectoryCloser> directory(::opendir((top / folder).c_str()));
  if (!directory) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) return std::vector<std::string>{};
    return std::unexpected("folder " + folder + " cannot be read: " + std::strerror(error));
  }
  std::vector<std::string> found;
  while (const dirent* entry = ::readdir(directory.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == ".." || (is_top(folder) && name == ".git")) continue;
    auto relative = joined(folder, entry->d_name);
    if (is_folder(top, relative, *entry)) found.push_back(std::move(relative));
  }
  return found;
}

bool ignored(git_repository* repository, const std::string& folder) {
  int answer = 0;
  // A folder that is ignored hides everything below it from a status.
  return git_ignore_path_is_ignored(&answer, repository, (folder + "/").c_str()) == 0 && answer == 1;
}

std::string parent_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// How many sub-folders each folder holds that are indexed folders or
// gitlinks, by folder ("" for the top).
std::map<std::string, std::uint64_t> known_sub_folders(const std::set<std::string>& indexed_folders,
                                                       const std::set<std::string>& gitlinks) {
  std::map<std::string, std::uint64_t> counts;
  for (const auto* names : {&indexed_folders, &gitlinks}) {
    for (const auto& name : *names) {
      if (!is_top(name)) ++counts[parent_of(name)];
    }
  }
  return counts;
}

// Whether the folder's link count says it holds no sub-folder beyond
// `known` (a folder's links are its name, its "." and each sub-folder's
// ".."). File systems that do not count sub-folders this way answer 1,
// and then the folder is read.
bool holds_only_known_sub_folders(const std::filesystem::path& top, const std::string& folder,
                                  std::uint64_t known) {
  struct stat info {};
  if (::lstat((top / folder).c_str(), &info) != 0) return false;
  return info.st_nlink >= 2 && info.st_nlink == 2 + known;
}

}  // namespace

bool is_folder_rules_file(std::string_view name) {
  return name == ".gitignore" || name == ".gitattributes";
}

std::optional<std::string> folder_rules_stall(const std::filesystem::path& folder) {
  for (const char* name : {".gitignore", ".gitattributes"}) {
    if (auto reason = support::not_regular_file_reason(folder / name)) return reason;
  }
  return std::nullopt;
}

std::expected<void, std::string> visit_folders_without_indexed_paths(git_repository* repository, const std::filesystem::path& top,
                                         const std::set<std::string>& indexed_folders,
                                         const std::set<std::string>& gitlinks, std::size_t bound,
                                         const std::function<void(const std::string&)>& visit) {
  const auto known = known_sub_folders(indexed_folders, gitlinks);
  std::vector<std::string> pending(indexed_folders.begin(), indexed_folders.end());
  std::size_t visited = 0;
  // Asking whether a folder is ignored reads its rules and those of every
  // folder above it: each is looked at first, once.
  std::set<std::string> rules_looked_at;
  const auto rules_stall = [&](std::string folder) -> std::optional<std::string> {
    for (;;) {
      if (is_top(folder)) folder.clear();
      if (!rules_looked_at.insert(folder).second) return std::nullopt;
      if (auto stall = folder_rules_stall(top / folder)) return stall;
      if (folder.empty()) return std::nullopt;
      folder = parent_of(folder);
    }
  };
  while (!pending.empty()) {
    const std::string folder = std::move(pending.back());
    pending.pop_back();
    const auto found = known.find(is_top(folder) ? std::string() : folder);
    if (holds_only_known_sub_folders(top, folder, found == known.end() ? 0 : found->second)) continue;
    auto children = sub_folders(top, folder);
    if (!children) return std::unexpected(std::move(children.error()));
    for (auto& child : *children) {
      if (indexed_folders.contains(child) || gitlinks.contains(child)) continue;
      if (auto stall = rules_stall(child)) return std::unexpected(std::move(*stall));
      if (ignored(repository, child)) continue;
      if (++visited > bound) {
        return std::unexpected("more than " + std::to_string(bound) +
                               " folders hold no indexed path");
      }
      visit(child);
      pending.push_back(std::move(child));
    }
  }
  return {};
}

}  // namespace quorvanta::working_tree::status
