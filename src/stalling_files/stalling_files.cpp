#include "stalling_files/stalling_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string_view>
#include <vector>

#include "stalling_files/config_scan.hpp"
#include "support/bounded_memo.hpp"
#include "support/files.hpp"
#include "support/regular_file.hpp"
#include "support/text_lines.hpp"
#include "support/utf8.hpp"

namespace quorvanta::stalling_files {
namespace {

namespace fs = std::filesystem;

// Configuration beyond this is looked at as a file but not read for includes.
constexpr std::size_t kConfigBytes = 16U << 20U;
// Git's own limits: includes ten deep, alternates five.
constexpr int kIncludeDepth = 10;
constexpr int kAlternateDepth = 5;
// A `.git` link, a commondir file or an alternates list is a line or a few.
constexpr std::size_t kLinkBytes = 1U << 16U;
// Folder entries looked at among the objects, the references and the working
// tree: far beyond what a repository keeps loose, so that the look after a
// stall stays cheap.
constexpr std::size_t kEntryBudget = 200'000;
constexpr int kReferenceDepth = 64;

std::optional<fs::path> environment_path(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return fs::path(value);
}

// "~/…" under HOME, as Git expands a path it reads from its configuration.
fs::path expanded(std::string_view value) {
  if (value == "~" || value.starts_with("~/")) {
    if (const auto home = environment_path("HOME")) return *home / std::string(value.substr(value.size() > 1 ? 2 : 1));
  }
  return fs::path(std::string(value));
}

fs::path relative_to(const fs::path& base, const fs::path& path) {
  return path.is_absolute() ? path : base / path;
}

bool path_exists(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

bool names_folder(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The first line of a small file, without its line end and trailing blanks.
std::optional<std::string> first_line(const fs::path& file) {
  auto text = support::files::read_head(file, kLinkBytes);
  if (!text) return std::nullopt;
  return std::string(support::utf8::trim(std::string_view(*text).substr(0, text->find('\n'))));
}

// What identifies a folder's listing: the folder, and the time its entries
// last changed.
struct FolderStamp {
  dev_t device;
  ino_t inode;
  std::time_t changed_seconds;
  long changed_nanoseconds;
  bool operator==(const FolderStamp&) const = default;
};

// Folders of loose objects found to hold nothing to wait on, as they were
// then: a repository's 256 at most, for a few dozen repositories.
constexpr std::size_t kKeptFolders = 8192;
constexpr std::size_t kKeptFolderBytes = 1U << 20U;
constexpr std::time_t kSettledSeconds = 2;

support::BoundedMemo<FolderStamp>& clean_folders() {
  static support::BoundedMemo<FolderStamp> kept(kKeptFolders, kKeptFolderBytes);
  return kept;
}

// What a configuration file names that the search follows, as the file was
// when it was scanned: a file is scanned again only once its size or times
// moved, so every run pays a `stat` for it, not a read.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::time_t modified_seconds = 0;
  long modified_nanoseconds = 0;
  std::time_t changed_seconds = 0;
  long changed_nanoseconds = 0;
  bool operator==(const FileStamp&) const = default;
};

struct ConfigNames {
  FileStamp stamp;
  std::vector<std::string> includes;  // include.path and includeIf.*.path, in order
  std::vector<std::string> named;     // core.excludesFile and core.attributesFile
};

std::size_t memo_value_bytes(const ConfigNames& names) {
  std::size_t total = sizeof(names);
  for (const auto* list : {&names.includes, &names.named}) {
    for (const auto& value : *list) total += sizeof(value) + value.size();
  }
  return total;
}

// The configuration files of a few dozen repositories and their includes.
constexpr std::size_t kKeptConfigs = 1024;
constexpr std::size_t kKeptConfigBytes = 1U << 20U;

support::BoundedMemo<ConfigNames>& scanned_configs() {
  static support::BoundedMemo<ConfigNames> kept(kKeptConfigs, kKeptConfigBytes);
  return kept;
}

// The names `file` holds, from its last scan while it is unchanged; a scan is
// kept only once the file's change time is settled, so that a rewrite within
// the same tick of the file system's clock is never missed.
std::optional<ConfigNames> config_names(const fs::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return std::nullopt;
  const FileStamp stamp{info.st_dev,          info.st_ino,           info.st_size,
                        info.st_mtim.tv_sec,  info.st_mtim.tv_nsec,  info.st_ctim.tv_sec,
                        info.st_ctim.tv_nsec};
  const auto key = file.native();
  if (auto kept = scanned_configs().find(key); kept && kept->stamp == stamp) return kept;
  const auto text = support::files::read_head(file, kConfigBytes);
  if (!text) return std::nullopt;
  ConfigNames names{stamp, {}, {}};
  for (const auto& variable : scan_config(*text)) {
    const std::string_view variable_key = variable.key;
    const bool include = variable_key == "include.path" ||
                         (variable_key.starts_with("includeif.") && variable_key.ends_with(".path"));
    if (include && !variable.value.empty()) {
      names.includes.push_back(variable.value);
    } else if ((variable_key == "core.excludesfile" || variable_key == "core.attributesfile" ||
                variable_key == "mailmap.file") &&
               !variable.value.empty()) {
      names.named.push_back(variable.value);
    }
  }
  if (info.st_ctim.tv_sec + kSettledSeconds < ::time(nullptr)) scanned_configs().keep(key, names);
  return names;
}

struct FolderCloser {
  void operator()(DIR* folder) const { ::closedir(folder); }
};

struct Layout {
  fs::path git_directory;
  fs::path common_directory;
  std::optional<fs::path> worktree;
};

class Search {
 public:
  explicit Search(Reach reach) : reach_(reach) {}

  std::optional<std::string> run(const fs::path& path) {
    const auto layout = locate(path);
    if (found_ || !layout) return found_;
    const auto& git = layout->git_directory;
    const auto& common = layout->common_directory;
    for (const auto& file : {git / "HEAD", git / "gitdir", common / "packed-refs"}) {
      if (!check(file)) return found_;
    }
    for (auto& file : outside_configuration()) config_file(file, 0);
    config_file(common / "config", 0);
    config_file(git / "config.worktree", 0);
    alternates(common / "objects", 0);
    if (found_ || reach_ == Reach::EveryRun) return found_;

    std::vector<fs::path> files{git / "index",
                                common / "shallow",
                                common / "info" / "grafts",
                                common / "info" / "exclude",
                                common / "info" / "attributes",
                                common / "objects" / "info" / "commit-graph",
                                common / "objects" / "info" / "commit-graphs" / "commit-graph-chain",
                                "/etc/gitattributes"};
    const auto xdg = environment_path("XDG_CONFIG_HOME");
    const auto home = environment_path("HOME");
    if (xdg || home) {
      const fs::path user = xdg ? *xdg / "git" : *home / ".config" / "git";
      files.push_back(user / "ignore");
      files.push_back(user / "attributes");
    }
    const fs::path base = layout->worktree.value_or(git);
    for (const auto& named : named_files_) files.push_back(relative_to(base, expanded(named)));
    if (layout->worktree) {
      for (const char* name : {".gitignore", ".gitattributes", ".mailmap"}) {
        files.push_back(*layout->worktree / name);
      }
    }
    for (const auto& file : files) {
      if (!check(file)) break;
    }
    if (found_) return found_;

    std::size_t budget = kEntryBudget;
    for (const auto& folder : {common / "objects" / "pack", common / "objects" / "info"}) {
      folder_entries(folder, 0, 0, budget);
    }
    const fs::path objects = common / "objects";
    for_each_entry(objects, budget, [&](std::string_view name, unsigned char type) {
      if (type == DT_DIR && is_fan_out(name)) {
        fan_out_entries(objects / name, budget);
      } else if (type != DT_DIR) {
        check_entry(objects, name, type);
      }
    });
    for (const auto& folder : {common / "refs", common / "logs", git / "logs"}) {
      folder_entries(folder, 0, kReferenceDepth, budget);
    }
    if (found_ || !layout->worktree) return found_;

    working_tree_files(*layout->worktree, 0, budget);
    return found_;
  }

 private:
  // Records the reason when the file is one to wait on; false once one is found.
  bool check(const fs::path& file) {
    if (!found_) found_ = support::not_regular_file_reason(file);
    return !found_;
  }

  static bool is_fan_out(std::string_view name) {
    return name.size() == 2 && std::isxdigit(static_cast<unsigned char>(name[0])) != 0 &&
           std::isxdigit(static_cast<unsigned char>(name[1])) != 0;
  }

  // Calls `visit(name, type)` for each entry of the folder while nothing is
  // found and the budget lasts; a folder that cannot be read is passed over.
  // Most entries are regular files, named by the folder's listing itself:
  // no path is made and nothing is looked up for them.
  template <typename Visit>
  void for_each_entry(const fs::path& folder, std::size_t& budget, Visit visit) {
    const std::unique_ptr<DIR, FolderCloser> directory(::opendir(folder.c_str()));
    if (!directory) return;
    while (!found_ && budget > 0) {
      const dirent* entry = ::readdir(directory.get());
      if (entry == nullptr) break;
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      --budget;
      unsigned char type = entry->d_type;
      if (type == DT_UNKNOWN) {
        struct stat info {};
        if (::fstatat(::dirfd(directory.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_LNK;
      }
      visit(name, type);
    }
  }

  // A regular file is what it says; anything else (a link too) is looked at.
  void check_entry(const fs::path& folder, std::string_view name, unsigned char type) {
    if (type != DT_REG) check(folder / name);
  }

  // The ignore, attribute and mailmap files of each folder of the working
  // tree, which Git reads as it goes; Git directories are not entered.
  void working_tree_files(const fs::path& folder, int depth, std::size_t& budget) {
    for_each_entry(folder, budget, [&](std::string_view name, unsigned char type) {
      if (type == DT_DIR) {
        if (name != ".git" && depth < kReferenceDepth) working_tree_files(folder / name, depth + 1, budget);
      } else if (name == ".gitignore" || name == ".gitattributes" || name == ".mailmap") {
        check_entry(folder, name, type);
      }
    });
  }

  // A folder of loose objects, unless it is as it was when it was last found
  // to hold none to wait on: its change time moves with every entry made,
  // removed or renamed in it, and no one can set it back. A listing is kept
  // only once that time is settled, so that a change within the same tick
  // of the file system's clock is never missed.
  void fan_out_entries(const fs::path& folder, std::size_t& budget) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return;
    const FolderStamp stamp{info.st_dev, info.st_ino, info.st_ctim.tv_sec, info.st_ctim.tv_nsec};
    const auto key = folder.native();
    if (const auto kept = clean_folders().find(key); kept && *kept == stamp) return;
    const bool settled = info.st_ctim.tv_sec + kSettledSeconds < ::time(nullptr);
    folder_entries(folder, 0, 0, budget);
    if (!found_ && budget > 0 && settled) clean_folders().keep(key, stamp);
  }

  // Every entry of the folder, and of its folders down to `depth_left`.
  void folder_entries(const fs::path& folder, int depth, int depth_left, std::size_t& budget) {
    for_each_entry(folder, budget, [&](std::string_view name, unsigned char type) {
      if (type != DT_DIR) {
        check_entry(folder, name, type);
      } else if (depth < depth_left) {
        folder_entries(folder / name, depth + 1, depth_left, budget);
      }
    });
  }

  // A Git directory as Git and the library recognise one: HEAD, and either a
  // commondir file or the objects and refs folders.
  static bool is_git_directory(const fs::path& directory) {
    return path_exists(directory / "HEAD") &&
           (path_exists(directory / "commondir") ||
            (names_folder(directory / "objects") && names_folder(directory / "refs")));
  }

  fs::path common_of(const fs::path& git_directory) {
    const fs::path file = git_directory / "commondir";
    if (!check(file)) return git_directory;
    const auto named = first_line(file);
    if (!named || named->empty()) return git_directory;
    return relative_to(git_directory, *named);
  }

  // Searching upward from the path as Git does: a `.git` folder or link, or
  // a Git directory itself.
  std::optional<Layout> locate(const fs::path& path) {
    std::error_code error;
    fs::path directory = fs::absolute(path, error);
    if (error) return std::nullopt;
    for (;;) {
      const fs::path dot_git = directory / ".git";
      if (!check(dot_git)) return std::nullopt;
      if (names_folder(dot_git) && is_git_directory(dot_git)) {
        auto common = common_of(dot_git);
        return Layout{dot_git, std::move(common), directory};
      }
      if (path_exists(dot_git) && !names_folder(dot_git)) {
        const auto line = first_line(dot_git);
        constexpr std::string_view kPrefix = "gitdir:";
        if (line && line->starts_with(kPrefix)) {
          const fs::path git = relative_to(directory, std::string(support::utf8::trim(
                                                          std::string_view(*line).substr(kPrefix.size()))));
          auto common = common_of(git);
          return Layout{git, std::move(common), directory};
        }
      }
      if (is_git_directory(directory)) {
        auto common = common_of(directory);
        return Layout{directory, std::move(common), std::nullopt};
      }
      const fs::path parent = directory.parent_path();
      if (parent == directory || parent.empty()) return std::nullopt;
      directory = parent;
    }
  }

  // The system's and the user's configuration, where Git looks for them.
  static std::vector<fs::path> outside_configuration() {
    std::vector<fs::path> files{"/etc/gitconfig"};
    for (const char* name : {"GIT_CONFIG_SYSTEM", "GIT_CONFIG_GLOBAL"}) {
      if (auto named = environment_path(name)) files.push_back(std::move(*named));
    }
    const auto home = environment_path("HOME");
    if (const auto xdg = environment_path("XDG_CONFIG_HOME")) {
      files.push_back(*xdg / "git" / "config");
    } else if (home) {
      files.push_back(*home / ".config" / "git" / "config");
    }
    if (home) files.push_back(*home / ".gitconfig");
    return files;
  }

  // The file itself, every file its includes name (a relative one beside the
  // including file), and the ignore and attribute files it names.
  void config_file(const fs::path& file, int depth) {
    if (!check(file) || depth > kIncludeDepth) return;
    const auto names = config_names(file);
    if (!names) return;
    for (const auto& named : names->named) named_files_.push_back(named);
    for (const auto& include : names->includes) {
      config_file(relative_to(file.parent_path(), expanded(include)), depth + 1);
      if (found_) return;
    }
  }

  // The alternates list of an objects folder and, in turn, of each folder it
  // names (a relative one against the objects folder).
  void alternates(const fs::path& objects, int depth) {
    const fs::path file = objects / "info" / "alternates";
    if (!check(file) || depth >= kAlternateDepth) return;
    const auto text = support::files::read_head(file, kLinkBytes);
    if (!text) return;
    for (const auto line : support::split_lines(*text)) {
      const auto named = support::utf8::trim(line);
      if (named.empty() || named.front() == '#') continue;
      alternates(relative_to(objects, std::string(named)), depth + 1);
      if (found_) return;
    }
  }

  Reach reach_;
  std::optional<std::string> found_;
  std::vector<std::string> named_files_;
};

}  // namespace

std::optional<std::string> stalling_file(const std::filesystem::path& path, Reach reach) {
  return Search(reach).run(path);
}

std::string refused_run_text(const std::string& reason) {
  return "Git was not started, as it would wait on this file without end: " + reason;
}

}  // namespace quorvanta::stalling_files
