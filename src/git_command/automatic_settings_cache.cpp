// Reads a repository's configuration, for what the system's own runs take
// from it and for the readers that depend on it, and keeps the listing while every file it came
// from (or could come from) is unchanged.

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "git_command/automatic_settings.hpp"
#include "git_command/git_command.hpp"
#include "git_command/repository_programs.hpp"

namespace quorvanta::git_command {
namespace {

namespace fs = std::filesystem;

// A few hundred bytes per repository; the whole cache starts over past this.
constexpr std::size_t kCacheBytes = 1 << 20;

struct FileStamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  long long modified_ns = 0;
  long long changed_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

FileStamp stamp_of(const fs::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return {};
  return {true,
          info.st_dev,
          info.st_ino,
          info.st_size,
          info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec,
          info.st_ctim.tv_sec * 1'000'000'000LL + info.st_ctim.tv_nsec};
}

struct Reading {
  std::vector<std::pair<fs::path, FileStamp>> sources;
  std::vector<ConfigEntry> entries;
  AutomaticSettings settings;
  std::optional<RepositoryError> refused;  // Git's answer to a listing it refused

  [[nodiscard]] bool current() const {
    return std::all_of(sources.begin(), sources.end(),
                       [](const auto& source) { return stamp_of(source.first) == source.second; });
  }
  [[nodiscard]] std::size_t bytes() const {
    std::size_t total = sizeof(Reading);
    for (const auto& [path, stamp] : sources) total += path.native().size() + sizeof(stamp);
    for (const auto& [key, value] : settings.config) total += sizeof(key) * 2 + key.size() + value.size();
    for (const auto& [key, value] : settings.environment) total += sizeof(key) * 2 + key.size() + value.size();
    for (const auto& refused_setting : settings.refused) {
      total += sizeof(refused_setting) + refused_setting.key.size() + refused_setting.origin.size();
    }
    for (const auto& remote : settings.left_out_remotes) {
      total += sizeof(remote) + remote.name.size() + remote.reason.size();
    }
    for (const auto& [remote, program] : settings.upload_pack) total += 64 + remote.size() + program.size();
    for (const auto& driver : settings.replaced.textconv) total += sizeof(driver) + driver.size();
    for (const auto& driver : settings.replaced.clean) total += sizeof(driver) + driver.size();
    for (const auto& entry : entries) {
      total += sizeof(entry) + entry.scope.size() + entry.origin.size() + entry.key.size() +
               entry.value.size();
    }
    return total;
  }
};

std::optional<fs::path> environment_path(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return fs::path(value);
}

// Where Git looks for the user's and the system's configuration, so that one
// that appears later is seen too.
std::vector<fs::path> outside_files() {
  std::vector<fs::path> files{"/etc/gitconfig"};
  for (const char* name : {"GIT_CONFIG_GLOBAL", "GIT_CONFIG_SYSTEM"}) {
    if (auto named = environment_path(name)) files.push_back(std::move(*named));
  }
  const auto home = environment_path("HOME");
  if (home) files.push_back(*home / ".gitconfig");
  if (const auto xdg = environment_path("XDG_CONFIG_HOME")) {
    files.push_back(*xdg / "git" / "config");
  } else if (home) {
    files.push_back(*home / ".config" / "git" / "config");
  }
  return files;
}

// Every file the answer depends on: the repository's own configuration files,
// the user's and the system's, each file the listing came from, and each file
// an include names (which may appear later without the including file
// changing).
std::vector<fs::path> source_files(const fs::path& repository,
                                   const std::vector<ConfigEntry>& entries) {
  std::vector<fs::path> files{repository / ".git", repository / ".git" / "config",
                              repository / ".git" / "config.worktree"};
  for (auto& file : outside_files()) files.push_back(std::move(file));
  constexpr std::string_view kFile = "file:";
  for (const auto& entry : entries) {
    if (!entry.origin.starts_with(kFile)) continue;
    const fs::path origin = repository / entry.origin.substr(kFile.size());
    if (std::find(files.begin(), files.end(), origin) == files.end()) files.push_back(origin);
    const bool include = entry.key == "include.path" ||
                         (entry.key.starts_with("includeif.") && entry.key.ends_with(".path"));
    if (include) files.push_back(origin.parent_path() / entry.value);
  }
  return files;
}

Reading read_configuration(const fs::path& repository) {
  // Stamped before the listing, so a change during it makes the next call read again.
  auto git = command();
  if (!git) return {{}, {}, decide_automatic_settings({}, repository), std::move(git.error())};
  git->arg("-C").arg(repository.native());
  for (const char* argument : {"config", "--list", "-z", "--show-scope", "--show-origin"}) {
    git->arg(argument);
  }
  const auto before = stamp_of(repository / ".git" / "config");
  auto output = support::run_process(*git);
  // A listing Git refuses (a file it cannot parse) leaves only the settings
  // that need no listing; it is not kept, so the next run reads again.
  if (!output) {
    return {{}, {}, decide_automatic_settings({}, repository), RepositoryError::git_failed(output.error())};
  }
  if (!output->status.success()) {
    return {{}, {}, decide_automatic_settings({}, repository),
            RepositoryError::git_failed(
                combined_output_bytes(output->stdout_bytes, output->stderr_bytes))};
  }
  auto entries = parse_config_listing(output->stdout_bytes);
  auto settings = decide_automatic_settings(entries, repository);
  Reading reading{{}, std::move(entries), std::move(settings), std::nullopt};
  for (auto& file : source_files(repository, reading.entries)) {
    auto stamp = stamp_of(file);
    reading.sources.emplace_back(std::move(file), stamp);
  }
  if (!(stamp_of(repository / ".git" / "config") == before)) reading.sources.clear();
  return reading;
}

class ConfigurationCache {
 public:
  template <typename Answer>
  Answer answer(const fs::path& repository, Answer (*from)(const Reading&)) {
    {
      std::scoped_lock lock(mutex_);
      if (auto found = readings_.find(repository.native()); found != readings_.end()) {
        if (found->second.current()) return from(found->second);
        bytes_ -= found->second.bytes() + found->first.size();
        readings_.erase(found);
      }
    }
    auto reading = read_configuration(repository);
    auto answer = from(reading);
    if (reading.sources.empty()) return answer;
    std::scoped_lock lock(mutex_);
    const auto size = reading.bytes() + repository.native().size();
    if (size > kCacheBytes) return answer;
    if (bytes_ + size > kCacheBytes) {
      readings_.clear();
      bytes_ = 0;
    }
    if (readings_.try_emplace(repository.native(), std::move(reading)).second) bytes_ += size;
    return answer;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, Reading> readings_;
  std::size_t bytes_ = 0;
};

ConfigurationCache& cache() {
  static ConfigurationCache instance;
  return instance;
}

AutomaticSettings settings_of(const Reading& reading) { return reading.settings; }

std::expected<std::vector<ConfigEntry>, RepositoryError> entries_of(const Reading& reading) {
  if (reading.refused) return std::unexpected(*reading.refused);
  return reading.entries;
}

}  // namespace

AutomaticSettings automatic_run_settings(const fs::path& repository) {
  return cache().answer(repository, &settings_of);
}

std::expected<std::vector<ConfigEntry>, RepositoryError> repository_configuration(
    const fs::path& repository) {
  return cache().answer(repository, &entries_of);
}

}  // namespace quorvanta::git_command
